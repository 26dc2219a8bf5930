// Process status API (psapi) for the Linux simulation build.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Image path of a process in NT device form (\Device\HarddiskVolumeN\...).
DWORD WINAPI K32GetProcessImageFileNameW(HANDLE hProcess, LPWSTR lpImageFileName, DWORD nSize);

#ifdef __cplusplus
}
#endif

// Classic name, as psapi.h maps it when PSAPI_VERSION is 2.
#define GetProcessImageFileNameW K32GetProcessImageFileNameW
