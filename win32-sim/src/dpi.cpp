// Per-thread DPI awareness and the coordinate scaling it implies.
//
// The desktop keeps monitors, windows and the cursor in physical pixels. A
// thread that is not DPI aware sees them at 96 / dpi of that (rounded as
// MulDiv rounds), as Windows shows them to an unaware thread through DPI
// virtualization; an aware thread sees physical pixels. Screen device contexts
// read physical pixels whatever the thread.
#include <algorithm>
#include <cmath>

#include <shellscalingapi.h>

#include "state.h"

namespace win32sim {
namespace {

int awarenessOf(Desktop& d, uint32_t tid) {
  auto it = d.threadAwareness.find(tid);
  return it == d.threadAwareness.end() ? d.processAwareness : it->second;
}

// value * numerator / denominator, rounded half away from zero.
LONG mulDiv(LONG value, int numerator, int denominator) {
  double exact = double(value) * numerator / denominator;
  double rounded = exact < 0 ? -std::floor(-exact + 0.5) : std::floor(exact + 0.5);
  // Scaled up, a coordinate near the LONG range saturates.
  if (rounded > 2147483647.0) return 2147483647;
  if (rounded < -2147483648.0) return -2147483647 - 1;
  return static_cast<LONG>(rounded);
}

bool validContext(intptr_t context) { return context <= DpiUnaware && context >= DpiPerMonitorV2; }

}  // namespace

int monitorDpi(const Desktop& d, const MonitorEntry& m) { return m.dpi > 0 ? m.dpi : d.dpi; }

int currentAwareness(Desktop& d) { return awarenessOf(d, currentThreadId()); }

bool threadSeesLogical(Desktop& d) {
  return d.dpi != 96 && awarenessOf(d, currentThreadId()) == DpiUnaware;
}

LONG toLogical(Desktop& d, LONG physical) {
  return threadSeesLogical(d) ? mulDiv(physical, 96, d.dpi) : physical;
}

LONG toPhysical(Desktop& d, LONG logical) {
  return threadSeesLogical(d) ? mulDiv(logical, d.dpi, 96) : logical;
}

RECT rectToLogical(Desktop& d, const RECT& r) {
  return {toLogical(d, r.left), toLogical(d, r.top), toLogical(d, r.right), toLogical(d, r.bottom)};
}

RECT rectToPhysical(Desktop& d, const RECT& r) {
  return {toPhysical(d, r.left), toPhysical(d, r.top), toPhysical(d, r.right),
          toPhysical(d, r.bottom)};
}

}  // namespace win32sim

using namespace win32sim;

// user32's SetThreadDpiAwarenessContext, reached through GetProcAddress.
// Returns the thread's previous context, or null (ERROR_INVALID_PARAMETER) for
// a context the platform does not accept.
extern "C" DPI_AWARENESS_CONTEXT WINAPI
simSetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  intptr_t value = reinterpret_cast<intptr_t>(context);
  if (enter(d, "SetThreadDpiAwarenessContext", {arg("context", value)})) return nullptr;
  if (!validContext(value) || (d.dpiCall == DpiCall::V1Only && value == DpiPerMonitorV2)) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint32_t tid = currentThreadId();
  int previous = awarenessOf(d, tid);
  d.threadAwareness[tid] = int(value);
  return reinterpret_cast<DPI_AWARENESS_CONTEXT>(intptr_t(previous));
}

// shcore's GetDpiForMonitor: the monitor's DPI to an aware thread, 96 to an
// unaware one (which sees the desktop scaled to 96).
extern "C" HRESULT WINAPI GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX,
                                           UINT* dpiY) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetDpiForMonitor", {argHandle("monitor", monitor), arg("type", type)},
            std::to_string(hv(monitor))))
    return HRESULT_FROM_WIN32(GetLastError());
  const MonitorEntry* m = findMonitor(d, hv(monitor));
  if (!m || !dpiX || !dpiY || type < MDT_EFFECTIVE_DPI || type > MDT_RAW_DPI) return E_INVALIDARG;
  int dpi = monitorDpi(d, *m);
  if (awarenessOf(d, currentThreadId()) == DpiUnaware) dpi = 96;
  *dpiX = *dpiY = UINT(dpi);
  return S_OK;
}

// user32's GetDpiForWindow: 96 for a window made by an unaware thread, the
// desktop's DPI for a system-aware one, and for a per-monitor aware one the
// DPI of the monitor that holds most of the window.
extern "C" UINT WINAPI simGetDpiForWindow(HWND hwnd) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetDpiForWindow", {argHandle("hwnd", hwnd)})) return 0;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->awareness == DpiUnaware) return 96;
  if (w->awareness == DpiSystemAware) return UINT(d.dpi);
  const MonitorEntry* m = findMonitor(d, monitorForRect(d, w->rect, MONITOR_DEFAULTTONEAREST));
  return UINT(m ? monitorDpi(d, *m) : d.dpi);
}

// user32's SystemParametersInfoForDpi, for SPI_GETNONCLIENTMETRICS only: the
// metrics of the standard scheme at that DPI, every font "Segoe UI" of 9 pt
// (lfHeight -12 at 96 DPI).
extern "C" BOOL WINAPI simSystemParametersInfoForDpi(UINT action, UINT param, PVOID data,
                                                     UINT winIni, UINT dpi) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SystemParametersInfoForDpi",
            {arg("action", action), arg("param", param), arg("dpi", dpi)}))
    return FALSE;
  auto* metrics = static_cast<NONCLIENTMETRICSW*>(data);
  if (action != SPI_GETNONCLIENTMETRICS || !metrics || winIni != 0 || dpi == 0 ||
      metrics->cbSize != sizeof(NONCLIENTMETRICSW) ||
      (param != 0 && param != sizeof(NONCLIENTMETRICSW))) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto scaled = [&](LONG v) { return mulDiv(v, int(dpi), 96); };
  LOGFONTW font{};
  font.lfHeight = scaled(-12);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  const char16_t face[] = u"Segoe UI";
  std::copy(std::begin(face), std::end(face), font.lfFaceName);
  UINT size = metrics->cbSize;
  *metrics = NONCLIENTMETRICSW{};
  metrics->cbSize = size;
  metrics->iBorderWidth = 1;
  metrics->iScrollWidth = metrics->iScrollHeight = scaled(17);
  metrics->iCaptionWidth = metrics->iCaptionHeight = scaled(22);
  metrics->iSmCaptionWidth = metrics->iSmCaptionHeight = scaled(22);
  metrics->iMenuWidth = metrics->iMenuHeight = scaled(19);
  metrics->lfCaptionFont = metrics->lfSmCaptionFont = metrics->lfMenuFont = font;
  metrics->lfStatusFont = metrics->lfMessageFont = font;
  return TRUE;
}

namespace win32sim {
namespace {

// The drag rectangle's half sizes are 4 px at 96 DPI, scaled as MulDiv does.
int metricForDpi(int index, int dpi) {
  switch (index) {
    case SM_CXDRAG:
    case SM_CYDRAG:
      return mulDiv(4, dpi, 96);
    default:
      return 0;
  }
}

}  // namespace
}  // namespace win32sim

// user32's GetSystemMetrics: SM_CXDRAG and SM_CYDRAG at the desktop's DPI (96
// to an unaware thread); 0 for other indexes.
extern "C" int WINAPI GetSystemMetrics(int index) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetSystemMetrics", {arg("index", index)})) return 0;
  return metricForDpi(index, threadSeesLogical(d) ? 96 : d.dpi);
}

// user32's GetSystemMetricsForDpi (Windows 10 1607), reached through
// GetProcAddress: the same at `dpi`; 0 (ERROR_INVALID_PARAMETER) for DPI 0.
extern "C" int WINAPI simGetSystemMetricsForDpi(int index, UINT dpi) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetSystemMetricsForDpi", {arg("index", index), arg("dpi", dpi)})) return 0;
  if (dpi == 0) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return metricForDpi(index, int(dpi));
}

// ---- control surface ---------------------------------------------------------

namespace win32sim {

void setDpi(const DpiSettings& s) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.dpi = s.dpi > 0 ? s.dpi : 96;
  d.processAwareness = validContext(s.processAwareness) ? s.processAwareness : DpiUnaware;
  d.dpiCall = s.call;
  d.threadAwareness.clear();
}

DpiSettings dpiSettings() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return {d.dpi, d.processAwareness, d.dpiCall};
}

bool sendDpiChanged(uintptr_t hwnd, int dpi, const Rect& suggested) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  auto w = d.windows.find(hwnd);
  if (w == d.windows.end() || w->second.foreign || w->second.desktop || w->second.destroying)
    return false;
  auto q = d.queues.find(w->second.tid);
  if (q == d.queues.end()) return false;
  d.dpiChangedRects.push_back(std::make_unique<RECT>(
      RECT{suggested.left, suggested.top, suggested.right, suggested.bottom}));
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = toHandle<HWND>(hwnd);
  sent->msg = WM_DPICHANGED;
  sent->wParam = MAKEWPARAM(WORD(dpi), WORD(dpi));
  sent->lParam = reinterpret_cast<LPARAM>(d.dpiChangedRects.back().get());
  q->second.sent.push_back(sent);
  d.changed.notify_all();
  return true;
}

int threadDpiAwareness(uint32_t tid) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return awarenessOf(d, tid);
}

}  // namespace win32sim
