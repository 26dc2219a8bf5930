// The desktop window manager's window attributes.
#include <dwmapi.h>

#include "state.h"

using namespace win32sim;

// DWMWA_EXTENDED_FRAME_BOUNDS: the visible frame in physical pixels whatever
// the thread's awareness (the window rectangle where a test set none);
// DWMWA_CLOAKED: the cloak bits. An unknown window gives E_HANDLE, a wrong
// size or another attribute E_INVALIDARG.
extern "C" HRESULT WINAPI DwmGetWindowAttribute(HWND hwnd, DWORD attribute, PVOID value,
                                                DWORD size) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "DwmGetWindowAttribute", {argHandle("hwnd", hwnd), arg("attribute", attribute)},
            std::to_string(hv(hwnd))))
    return HRESULT_FROM_WIN32(GetLastError());
  Window* w = findWindow(d, hwnd);
  if (!w || w->desktop) return E_HANDLE;
  if (!value) return E_INVALIDARG;
  if (attribute == DWMWA_EXTENDED_FRAME_BOUNDS && size == sizeof(RECT)) {
    *static_cast<RECT*>(value) = w->frame.value_or(w->rect);
    return S_OK;
  }
  if (attribute == DWMWA_CLOAKED && size == sizeof(DWORD)) {
    *static_cast<DWORD*>(value) = w->cloaked;
    return S_OK;
  }
  return E_INVALIDARG;
}
