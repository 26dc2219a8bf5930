// Desktop window manager attributes (dwmapi) for the Linux simulation build.
#pragma once

#include <windows.h>

enum DWMWINDOWATTRIBUTE {
  DWMWA_EXTENDED_FRAME_BOUNDS = 9,  // RECT: the visible frame, physical pixels
  DWMWA_CLOAKED = 14,               // DWORD: DWM_CLOAKED_* bits, 0 when shown
};

#define DWM_CLOAKED_APP 0x00000001
#define DWM_CLOAKED_SHELL 0x00000002
#define DWM_CLOAKED_INHERITED 0x00000004

#ifdef __cplusplus
extern "C" {
#endif

HRESULT WINAPI DwmGetWindowAttribute(HWND hwnd, DWORD dwAttribute, PVOID pvAttribute,
                                     DWORD cbAttribute);

#ifdef __cplusplus
}
#endif
