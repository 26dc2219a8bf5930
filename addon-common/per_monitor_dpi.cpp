// See per_monitor_dpi.h.
#include "per_monitor_dpi.h"

#include <cstdint>

namespace {

// DPI awareness contexts (pseudo handles) for SetThreadDpiAwarenessContext,
// which Windows 10 1607 and later export from user32.
const HANDLE dpiPerMonitorAware = reinterpret_cast<HANDLE>(intptr_t{-3});
const HANDLE dpiPerMonitorAwareV2 = reinterpret_cast<HANDLE>(intptr_t{-4});

}  // namespace

void DpiCalls::load() {
  dpiForWindow_ = user32Function<DpiForWindowFn>("GetDpiForWindow");
  metricsForDpi_ = user32Function<MetricsForDpiFn>("SystemParametersInfoForDpi");
}

UINT DpiCalls::dpiForWindow(HWND window) const {
  return dpiForWindow_ != nullptr && window != nullptr ? dpiForWindow_(window) : 0;
}

bool DpiCalls::messageFont(UINT dpi, LOGFONTW* font) const {
  if (metricsForDpi_ == nullptr) return false;
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (!metricsForDpi_(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) return false;
  *font = metrics.lfMessageFont;
  return true;
}

PerMonitorDpiScope::PerMonitorDpiScope() {
  set_ = user32Function<SetThreadDpiContextFn>("SetThreadDpiAwarenessContext");
  if (set_ == nullptr) return;
  previous_ = set_(dpiPerMonitorAwareV2);
  if (previous_ == nullptr) previous_ = set_(dpiPerMonitorAware);
}

PerMonitorDpiScope::~PerMonitorDpiScope() {
  if (previous_ != nullptr) set_(previous_);
}
