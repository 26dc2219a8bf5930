// The region pick's overlays on its UI thread: one window over each monitor,
// shown at once with that monitor's dimmed copy; the windows a recorder
// offers; the message loop, the overlays' procedure and the display layout
// followed during the pick.

#include <windows.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "../../addon-common/utf8_text.h"
#include "../../addon-common/window_handles.h"
#include "pick.h"
#include "picker-ui.h"
#include "rect_util.h"

namespace tintaro {

namespace {

constexpr WCHAR overlayClassName[] = L"tintaro_region_overlay_cls";
// Polls the display layout, which under Wine can change without a
// WM_DISPLAYCHANGE.
constexpr UINT_PTR layoutTimerId = 1002;
constexpr UINT layoutTimerPeriodMs = 100;

struct MonitorList {
  std::vector<HMONITOR> handles;
  bool failed = false;
};

BOOL CALLBACK addMonitorHandle(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* list = reinterpret_cast<MonitorList*>(data);
  try {
    list->handles.push_back(monitor);
  } catch (const std::exception&) {
    list->failed = true;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// The screen copy and each monitor's dimmed copy, made on a thread of their
// own while this one makes the overlays (hidden until the copy is there):
// under Wine a thread's first window takes 10 to 15 ms, about as long as
// the copy. Where no thread can be started they are made here first.
class Tintaro::RegionCopier {
 public:
  explicit RegionCopier(ScreenCapture& capture) : capture_(capture) {
    try {
      thread_ = std::thread([this] {
        PerMonitorDpiScope dpiScope;
        make();
      });
    } catch (const std::system_error&) {
      make();
    }
  }
  ~RegionCopier() { finish(); }
  RegionCopier(const RegionCopier&) = delete;
  RegionCopier& operator=(const RegionCopier&) = delete;

  // Waits for the copies: the call that failed (its last error set again on
  // this thread), or nullptr.
  const char* finish() {
    if (thread_.joinable()) thread_.join();
    if (failed_ != nullptr) SetLastError(error_);
    return failed_;
  }

  // After finish(): hands over the dimmed copy of a monitor rectangle; false
  // for a monitor that was not copied.
  bool takeDimmed(const RECT& monitor, MemoryBitmap* dimmed) {
    for (auto& [rect, copy] : dimmed_) {
      if (!sameRect(rect, monitor) || copy.dc() == nullptr) continue;
      dimmed->swap(copy);
      return true;
    }
    return false;
  }

 private:
  void make() {
    failed_ = capture_.take();
    if (failed_ == nullptr) {
      WindowDC screen(nullptr, GetDesktopWindow());
      if (screen.get() == nullptr) failed_ = "GetDC";
      try {
        for (size_t i = 0; failed_ == nullptr && i < capture_.heldMonitors().size(); ++i) {
          dimmed_.emplace_back();
          dimmed_.back().first = capture_.heldMonitors()[i];
          failed_ = capture_.makeDimmed(screen.get(), dimmed_.back().first, &dimmed_.back().second);
        }
      } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        failed_ = "CreateDIBSection";
      }
    }
    error_ = GetLastError();
  }

  ScreenCapture& capture_;
  std::thread thread_;
  // A deque: its bitmaps never move.
  std::deque<std::pair<RECT, MemoryBitmap>> dimmed_;
  const char* failed_ = nullptr;
  DWORD error_ = 0;
};

void Tintaro::runRegionOverlays() {
  RegionCopier copier(capture);
  region.crossCursor = LoadCursorW(nullptr, IDC_CROSS);
  WNDCLASSEXW overlayClass = {};
  overlayClass.cbSize = sizeof(WNDCLASSEXW);
  overlayClass.lpfnWndProc = windowProc<&Tintaro::handleOverlayMessage>;
  overlayClass.hInstance = pickerHostInstance();
  overlayClass.hCursor = region.crossCursor;
  overlayClass.lpszClassName = overlayClassName;
  // A class left behind by an earlier pick.
  UnregisterClassW(overlayClassName, pickerHostInstance());

  // Each failure is recorded at once, while the last error is still its own.
  if (!readOverlayMonitors()) {
    recordUiFailure("EnumDisplayMonitors");
  } else if (RegisterClassExW(&overlayClass) == 0) {
    recordUiFailure("RegisterClassExW");
  } else {
    const bool made = createOverlayWindows();
    if (const char* failed = copier.finish()) {
      if (made) recordUiFailure(failed);
    } else if (made && paintSources(copier)) {
      // The hook thread has run since startRegionPick (script-bridge.cpp).
      showOverlays();
      SetTimer(region.monitors[0].window, layoutTimerId, layoutTimerPeriodMs, nullptr);

      // The windows as the copy shows them, read once the overlays are up.
      readOfferedWindows();
      onRegionMove(region.cursor);
      for (const RegionButton& early : region.earlyButtons) onRegionButton(early.message, early.at);
      region.earlyButtons.clear();

      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      KillTimer(region.monitors[0].window, layoutTimerId);
    }
    // Nothing is posted to the overlays once they go.
    stopHookThread();
    region.closing = true;
    for (OverlayMonitor& m : region.monitors)
      if (m.window != nullptr) DestroyWindow(m.window);
    UnregisterClassW(overlayClassName, pickerHostInstance());
  }
  for (OverlayMonitor& m : region.monitors) m.dimmed.release();
  region.backBuffer.release();
  magnified.release();
  previewFont.release();
}

// Each shown without activation and painted at once; then the one under
// the cursor is activated, with the keyboard (activation takes 4 to 10 ms
// under Wine, which would keep the last overlays from showing). Activated
// by SetWindowPos: ShowWindow(SW_SHOW) of a window already shown leaves
// Wine 10's keyboard where it was.
void Tintaro::showOverlays() {
  GetCursorPos(&region.cursor);
  int active = liveMonitorAt(region.cursor);
  for (size_t i = 0; i < region.monitors.size(); ++i) {
    const OverlayMonitor& m = region.monitors[i];
    if (m.gone) continue;
    if (active < 0) active = static_cast<int>(i);
    ShowWindow(m.window, SW_SHOWNA);
    UpdateWindow(m.window);
  }
  if (active >= 0)
    SetWindowPos(region.monitors[active].window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

// The monitors, with their work areas, DPIs, names and drag distances.
bool Tintaro::readOverlayMonitors() {
  MonitorList list;
  if (!EnumDisplayMonitors(nullptr, nullptr, addMonitorHandle, reinterpret_cast<LPARAM>(&list)) ||
      list.failed) {
    if (list.failed) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
  const auto metricsForDpi = user32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  for (HMONITOR handle : list.handles) {
    MONITORINFOEXW info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(handle, &info)) continue;
    region.monitors.emplace_back();
    OverlayMonitor& m = region.monitors.back();
    m.info.bounds = info.rcMonitor;
    m.info.workArea = info.rcWork;
    m.info.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    m.info.name = monitorDeviceName(info);
    UINT dpiX = 0, dpiY = 0;
    m.info.dpi = SUCCEEDED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX != 0
                     ? dpiX
                     : 96;
    if (metricsForDpi != nullptr) {
      m.dragDistance = {metricsForDpi(SM_CXDRAG, m.info.dpi), metricsForDpi(SM_CYDRAG, m.info.dpi)};
    } else {
      m.dragDistance = {GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG)};
    }
  }
  if (region.monitors.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Each monitor's overlay window, topmost, not yet shown. False (the failure
// recorded) when one cannot be made.
bool Tintaro::createOverlayWindows() {
  for (OverlayMonitor& m : region.monitors) {
    const RECT& area = m.info.bounds;
    m.window =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, overlayClassName, L"",
                        WS_POPUP, area.left, area.top, clampToInt(rectWidth(area)),
                        clampToInt(rectHeight(area)), nullptr, nullptr, pickerHostInstance(), this);
    if (m.window == nullptr) {
      recordUiFailure("CreateWindowExW");
      return false;
    }
    if (&m == &region.monitors.front()) {
      // From here on the hook posts the buttons to it; those it took
      // before are handled once the scene is up.
      std::lock_guard<std::mutex> guard(earlyInputLock);
      hookMask = m.window;
      region.earlyButtons.swap(earlyButtons);
    }
  }
  return true;
}

// Once the copies are there: each monitor's dimmed copy, and the back
// buffer, as large as the largest monitor. A monitor the copy does not hold
// (the layout changed meanwhile) is gone from the start. False (the failure
// recorded) when the back buffer cannot be made.
bool Tintaro::paintSources(RegionCopier& copier) {
  LONG widest = 1, tallest = 1;
  for (OverlayMonitor& m : region.monitors) {
    if (!copier.takeDimmed(m.info.bounds, &m.dimmed)) {
      m.gone = true;
      continue;
    }
    widest = std::max(widest, static_cast<LONG>(clampToInt(rectWidth(m.info.bounds))));
    tallest = std::max(tallest, static_cast<LONG>(clampToInt(rectHeight(m.info.bounds))));
  }
  WindowDC screen(nullptr, GetDesktopWindow());
  if (screen.get() == nullptr) {
    recordUiFailure("GetDC");
    return false;
  }
  if (const char* failed = region.backBuffer.make(screen.get(), widest, tallest)) {
    recordUiFailure(failed);
    return false;
  }
  region.backSize = {widest, tallest};
  return true;
}

// The windows a recorder offers, front to back, but the overlays and the
// excluded ones. A list that cannot be had leaves none: every click then
// selects a monitor.
void Tintaro::readOfferedWindows() {
  const std::vector<uint32_t>& excluded = region.options.excluded;
  const auto skip = [&](HWND window) {
    if (overlayIndex(window) >= 0) return true;
    return std::any_of(excluded.begin(), excluded.end(),
                       [&](uint32_t given) { return addon_common::namesWindow(given, window); });
  };
  try {
    region.windows = addon_common::recordableWindows(skip);
    region.frames.clear();
    for (const addon_common::RecordableWindow& w : region.windows) region.frames.push_back(w.frame);
  } catch (const std::bad_alloc&) {
    region.windows.clear();
    region.frames.clear();
  }
}

int Tintaro::overlayIndex(HWND window) const {
  for (size_t i = 0; i < region.monitors.size(); ++i)
    if (window != nullptr && region.monitors[i].window == window) return static_cast<int>(i);
  return -1;
}

// The monitor of the pick that holds `at` and is still there; -1: none.
int Tintaro::liveMonitorAt(POINT at) const {
  for (size_t i = 0; i < region.monitors.size(); ++i) {
    const OverlayMonitor& m = region.monitors[i];
    const RECT& b = m.info.bounds;
    if (!m.gone && at.x >= b.left && at.x < b.right && at.y >= b.top && at.y < b.bottom)
      return static_cast<int>(i);
  }
  return -1;
}

// A monitor switched off, moved or resized: its overlay goes, and a press
// on it with it. The pick goes on over the monitors that remain.
void Tintaro::followRegionLayout() {
  if (!capture.followLayout()) return;
  for (size_t i = 0; i < region.monitors.size(); ++i) {
    OverlayMonitor& m = region.monitors[i];
    if (m.gone || capture.holds(m.info.bounds)) continue;
    m.gone = true;
    ShowWindow(m.window, SW_HIDE);
    if (region.pressed && region.pressMonitor == static_cast<int>(i)) {
      region.pressed = false;
      region.dragging = false;
    }
  }
  updateScene();
}

// Ends the pick: the loop ends, and the overlays go after it.
void Tintaro::endRegionPick() { PostQuitMessage(0); }

LRESULT Tintaro::handleOverlayMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // The first overlay is the one stopTintaro closes.
      if (region.monitors.empty() || region.monitors.front().window == nullptr)
        takeCancelTarget(window);
      break;
    case WM_NCDESTROY:
      dropCancelTarget(window);
      break;
    case WM_CLOSE:
      // Escape through the hook, stopTintaro, the environment going away.
      endRegionPick();
      return 0;
    case WM_DESTROY:
      if (!region.closing) endRegionPick();
      break;
    case WM_SETCURSOR:
      SetCursor(region.crossCursor);
      return TRUE;
    case WM_ERASEBKGND:
      // The paint covers what it is asked to with the copy.
      return 1;
    case WM_PAINT:
      paintOverlay(window, overlayIndex(window));
      return 0;
    case WM_TIMER:
      if (wParam == layoutTimerId) followRegionLayout();
      return 0;
    case WM_DISPLAYCHANGE:
      followRegionLayout();
      break;
    case WM_DPICHANGED: {
      // The overlay keeps covering its monitor exactly: the suggested
      // rectangle is not taken. Its labels and magnifier follow the DPI.
      const int index = overlayIndex(window);
      const UINT dpi = LOWORD(wParam);
      if (index >= 0 && dpi != 0 && region.monitors[index].info.dpi != dpi) {
        region.monitors[index].info.dpi = dpi;
        updateScene();
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT at;
      if (GetCursorPos(&at)) onRegionMove(at);
      return 0;
    }
    case regionButtonMessage:
      onRegionButton(static_cast<UINT>(wParam), unpackPoint(lParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      // Only without the hook: it takes every button first.
      POINT at;
      if (GetCursorPos(&at)) onRegionButton(message, at);
      return 0;
    }
    case WM_KEYDOWN:
      onRegionKey(wParam);
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      // Alt turns snapping off; it opens no menu.
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tintaro
