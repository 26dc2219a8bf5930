// An application that hosts Node-API modules without being node.exe:
//   exe-host.exe <module>   exports napi_module_register from the executable
//   embedder.exe <module>   takes it from the node.dll beside the executable
// Loads the module and prints the registration it receives, then
// "loaded <module>" or "error <call> <code>".
#include <windows.h>

#include <cstdio>

#if defined(HOST_EXPORTS_NODE_API)
#include "register.h"
#endif

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::printf("usage: host <module>\n");
    return 2;
  }
#if !defined(HOST_EXPORTS_NODE_API)
  if (!LoadLibraryW(L"node.dll")) {
    std::printf("error LoadLibraryW(node.dll) %lu\n", GetLastError());
    return 1;
  }
#endif
  if (!LoadLibraryW(argv[1])) {
    std::printf("error LoadLibraryW %lu\n", GetLastError());
    return 1;
  }
  std::printf("loaded %ls\n", argv[1]);
  return 0;
}
