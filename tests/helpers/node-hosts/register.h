// napi_module_register as a stand-in Node-API provider: it reports which
// module of the process received the registration, and the module's name.
#pragma once

#include <windows.h>
#include <node_api.h>

#include <cstdio>

extern "C" NAPI_EXTERN void NAPI_CDECL napi_module_register(napi_module* mod) {
  HMODULE self = nullptr;
  WCHAR path[MAX_PATH];
  char name[MAX_PATH * 3];
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&napi_module_register), &self) ||
      !GetModuleFileNameW(self, path, MAX_PATH) ||
      !WideCharToMultiByte(CP_UTF8, 0, path, -1, name, sizeof name, nullptr, nullptr)) {
    std::printf("error locating napi_module_register %lu\n", GetLastError());
  } else {
    const char* base = name;
    for (const char* p = name; *p; ++p) {
      if (*p == '\\' || *p == '/') base = p + 1;
    }
    std::printf("registered %s version %d in %s\n", mod->nm_modname, mod->nm_version, base);
  }
  std::fflush(stdout);
}
