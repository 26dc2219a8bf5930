// Per-monitor DPI (shcore) for the Linux simulation build.
#pragma once

#include <windows.h>

typedef enum MONITOR_DPI_TYPE {
  MDT_EFFECTIVE_DPI = 0,
  MDT_ANGULAR_DPI = 1,
  MDT_RAW_DPI = 2,
  MDT_DEFAULT = MDT_EFFECTIVE_DPI
} MONITOR_DPI_TYPE;

#ifdef __cplusplus
extern "C" {
#endif

HRESULT WINAPI GetDpiForMonitor(HMONITOR hmonitor, MONITOR_DPI_TYPE dpiType, UINT* dpiX,
                                UINT* dpiY);

#ifdef __cplusplus
}
#endif
