// Delay-load notify hook for the Node-API imports of an addon module.
//
// The import library names "node.exe" as the provider of every napi_* function,
// but the host that loads the module is not always called node.exe: an
// application embedding Node exports Node-API from its own executable, or from
// a node.dll beside it. Before the delay-load helper would load "node.exe" from
// the search path (which would bring a second, unrelated runtime into the
// process), this hook hands it the module that really exports Node-API here.
#include <windows.h>
#include <delayimp.h>

namespace {

HMODULE NodeApiProvider() {
  HMODULE host = GetModuleHandleW(nullptr);
  if (host != nullptr && GetProcAddress(host, "napi_module_register") != nullptr) {
    return host;
  }
  HMODULE library = GetModuleHandleW(L"node.dll");
  if (library != nullptr) {
    return library;
  }
  // No provider found: fall back to the executable, so that the failure is
  // reported as a missing import of this process rather than by loading
  // another node.exe.
  return host;
}

FARPROC WINAPI NodeHostHook(unsigned notify, PDelayLoadInfo info) {
  if (notify == dliNotePreLoadLibrary && info != nullptr && info->szDll != nullptr &&
      lstrcmpiA(info->szDll, "node.exe") == 0) {
    return reinterpret_cast<FARPROC>(NodeApiProvider());
  }
  return nullptr;
}

}  // namespace

// The delay-load helper reads this pointer; MSVC's delayimp.h declares it const.
extern "C" {
#if defined(_MSC_VER) && !defined(DELAYIMP_INSECURE_WRITABLE_HOOKS)
extern const PfnDliHook __pfnDliNotifyHook2 = NodeHostHook;
#else
PfnDliHook __pfnDliNotifyHook2 = NodeHostHook;
#endif
}
