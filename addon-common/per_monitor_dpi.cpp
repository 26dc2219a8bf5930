// See per_monitor_dpi.h.
#include "per_monitor_dpi.h"

#include <cstdint>

namespace {

// DPI awareness contexts (pseudo handles) for SetThreadDpiAwarenessContext,
// which Windows 10 1607 and later export from user32.
const HANDLE dpiPerMonitorAware = reinterpret_cast<HANDLE>(intptr_t{-3});
const HANDLE dpiPerMonitorAwareV2 = reinterpret_cast<HANDLE>(intptr_t{-4});

}  // namespace

PerMonitorDpiScope::PerMonitorDpiScope() {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  FARPROC proc = user32 != nullptr ? GetProcAddress(user32, "SetThreadDpiAwarenessContext") : nullptr;
  set_ = reinterpret_cast<SetThreadDpiContextFn>(reinterpret_cast<void*>(proc));
  if (set_ == nullptr) return;
  previous_ = set_(dpiPerMonitorAwareV2);
  if (previous_ == nullptr) previous_ = set_(dpiPerMonitorAware);
}

PerMonitorDpiScope::~PerMonitorDpiScope() {
  if (previous_ != nullptr) set_(previous_);
}
