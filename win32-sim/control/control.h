// Test control surface of the simulated Win32 layer (C++ side).
//
// libwin32sim.so exports these functions; the win32sim.node addon maps them to
// JavaScript and the GoogleTest tests call them directly. Texts are UTF-8 here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win32sim {

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct LogArg {
  std::string key;
  bool isText = false;
  int64_t number = 0;
  std::string text;
};

struct CallRecord {
  std::string api;
  std::vector<LogArg> args;
  uint32_t thread = 0;
  bool failed = false;
  uint32_t error = 0;     // injected last error when failed
  uint64_t atMicros = 0;  // real (steady) clock when the call was made, for benchmarks
};

struct DrawRecord {
  std::string op;  // "frameRect", "fillRect", "drawText", "erase", "bitBlt"
  Rect rect;
  // bitBlt: the source bitmap (of a memory DC) and the point copied to rect's corner
  uintptr_t bitmap = 0;
  int32_t srcX = 0, srcY = 0;
  bool hasColor = false;
  uint32_t color = 0;
  std::string text;
  uint32_t flags = 0;
  int32_t fontHeight = 0;  // drawText: lfHeight of the selected font; 0: the system font
};

// Input that reached no window of this process: foreign windows or nowhere.
struct InputRecord {
  std::string type;  // "mouseMove", "buttonDown", "buttonUp", "keyDown", "keyUp"
  uintptr_t hwnd = 0;
  int32_t x = 0, y = 0;
  std::string button;    // "left", "right", "middle" for button records
  uint32_t vk = 0;       // for key records
  bool blocked = false;  // a low-level hook swallowed it: it reached no window
};
// A low-level input hook: "WH_MOUSE_LL" or "WH_KEYBOARD_LL", and the thread
// it is called on.
struct HookInfo {
  uintptr_t handle = 0;
  std::string kind;
  uint32_t tid = 0;
};

struct WindowDesc {
  std::optional<uint32_t> pid, tid;
  std::optional<std::string> className, title;
  std::optional<Rect> rect;
  std::optional<bool> visible, maximized, minimized, topmost;
  std::optional<uint32_t> style, exStyle;
  // z-order placement: "top" (of its band) or "bottom"
  std::optional<std::string> place;
  // DWM extended frame bounds, DWM_CLOAKED_* bits, restored rectangle
  std::optional<Rect> frame, restored;
  std::optional<uint32_t> cloaked;
};

struct WindowInfo {
  uintptr_t hwnd = 0;
  std::string className, title;
  Rect rect;
  bool visible = false, maximized = false, minimized = false, topmost = false;
  uint32_t style = 0, exStyle = 0;
  uint32_t pid = 0, tid = 0;
  bool foreign = false;
  int64_t userData = 0;
  bool invalid = false;
  Rect frame, restored;  // the window rectangle where none was set
  uint32_t cloaked = 0;
};

struct ClassInfo {
  std::string name;
  uintptr_t instance = 0;
  uint32_t style = 0;
  uintptr_t cursor = 0;
  uintptr_t background = 0;
  int windows = 0;
};

struct TimerInfo {
  uintptr_t hwnd = 0;
  uint64_t id = 0;
  uint32_t period = 0;
  uint64_t due = 0;
  uint32_t tid = 0;
};

struct MonitorDesc {
  Rect rect;
  std::optional<Rect> work;
  bool primary = false;
  int dpi = 0;  // 0: the desktop's
  // szDevice of MONITORINFOEXW (at most 31 units); absent: \\.\DISPLAYn,
  // n the monitor's place in the list given, from 1
  std::optional<std::u16string> name;
};

struct MonitorInfoOut {
  uintptr_t handle = 0;
  Rect rect, work;
  bool primary = false;
  int dpi = 0;  // as GetDpiForMonitor gives it to an aware thread
  std::u16string name;
};

struct ProcessDesc {
  uint32_t pid = 0;
  std::u16string imagePath;  // as K32GetProcessImageFileNameW reports it
  bool accessDenied = false;
  bool gone = false;
};

struct Counts {
  uint64_t handles = 0, processHandles = 0, eventHandles = 0;
  uint64_t dcs = 0, gdiObjects = 0, cursors = 0;
  uint64_t bitmaps = 0, bitmapBytes = 0;
  uint64_t windows = 0, classes = 0, timers = 0, queues = 0;
  uint64_t windowsLostAtThreadExit = 0;
  uint64_t hooks = 0;  // low-level input hooks
};

// Which SetThreadDpiAwarenessContext the platform offers: both per-monitor
// contexts, only the first one (v2 refused with ERROR_INVALID_PARAMETER, as
// Wine 8 does), or none (GetProcAddress finds no such export).
enum class DpiCall { V2, V1Only, None };

struct DpiSettings {
  int dpi = 96;
  int processAwareness = -1;  // the context threads start with, -1 .. -4
  DpiCall call = DpiCall::V2;
};

struct BitmapInfoOut {
  uintptr_t handle = 0;
  int32_t width = 0, height = 0;
  uintptr_t selectedIn = 0;
};

struct CursorState {
  uintptr_t handle = 0;
  uintptr_t module = 0;
  uint32_t resource = 0;
  bool system = false;
};

struct ModuleHandles {
  uintptr_t host = 0, addon = 0, kernel32 = 0;
};

// ---- WinEvents -----------------------------------------------------------------
struct WinEventRecord {
  uint32_t event = 0;
  uintptr_t hwnd = 0;
  int32_t idObject = 0, idChild = 0;
  uint32_t thread = 0;  // the thread it comes from (the window's)
  uint32_t hooks = 0;   // how many hooks it was queued for
};

struct WinEventHookInfo {
  uintptr_t handle = 0;
  uint32_t tid = 0;  // the hooking thread
  uint32_t eventMin = 0, eventMax = 0;
  uint32_t pid = 0, thread = 0, flags = 0;
  uint64_t queued = 0;  // events waiting for the thread to retrieve messages
};

std::vector<WinEventRecord> winEventLog(bool clear);  // every event raised, oldest first
std::vector<WinEventHookInfo> winEventHooks();
// An event as an application or the system would raise it (any object id).
void raiseWinEventForTests(uint32_t event, uintptr_t hwnd, int32_t idObject, int32_t idChild);
// Destroys a window of another process so that its handle is half gone when
// the events arrive (as measured under Wine): HIDE and DESTROY are raised, but
// the handle still answers IsWindow, with process id 0 and no class name,
// until destroyForeignWindow removes it. False for no such foreign window.
bool destroyForeignWindowHalfway(uintptr_t hwnd);

// state
void reset();
uint32_t currentThreadIdForTests();

// processes
void setHostProcess(std::optional<uint32_t> pid, std::optional<std::u16string> imagePath);
uint32_t hostProcessId();
void setProcess(const ProcessDesc& desc);
bool removeProcess(uint32_t pid);

// windows
uintptr_t createForeignWindow(const WindowDesc& desc);
bool updateWindowState(uintptr_t hwnd, const WindowDesc& desc);
bool destroyForeignWindow(uintptr_t hwnd);
std::optional<WindowInfo> windowInfo(uintptr_t hwnd);
std::vector<WindowInfo> listWindows();  // z-order, top first
uintptr_t windowAt(int32_t x, int32_t y);
uintptr_t activeWindow();
bool setActiveWindow(uintptr_t hwnd);
std::vector<ClassInfo> listClasses();
std::vector<TimerInfo> listTimers();
ModuleHandles moduleHandles();
// The handle of the loaded module at `path` (its base address); 0 if none.
uintptr_t moduleHandleOf(const std::string& path);
uintptr_t desktopWindowHandle();

// input
void mouseMove(int32_t x, int32_t y);
bool mouseButton(const std::string& button, bool down);  // false: unknown button
void key(uint32_t vk, bool down);
// While on, mouse input goes to the windows as they were stacked and placed
// when it was turned on (what the display server still shows), while
// WindowFromPoint and the other calls answer the present.
void holdInputRouting(bool on);
// Keys go to `hwnd` while the active window stays as it is (0: to the
// active window again); false for no such window.
bool setKeyboardFocus(uintptr_t hwnd);
uintptr_t keyboardFocus();  // the window keys go to now (0: none)
std::vector<InputRecord> inputLog(bool clear);
// The low-level hooks still called, newest first.
std::vector<HookInfo> listInputHooks();
// LowLevelHooksTimeout in milliseconds, 1 to 1000 (more is taken as 1000, as
// Windows 10 caps it); reset() makes it 1000.
void setLowLevelHooksTimeout(int ms);
int32_t cursorX();
int32_t cursorY();
CursorState currentCursor();

// time and waiting
void advanceTime(uint64_t ms);
uint64_t now();
void setRealTime(bool on);
// While on, no WaitForSingleObject on an event returns (a timed one still
// times out); afterwards held waits see the event as it is then.
void holdEventWaits(bool on);
// While on, IsWindowVisible delivers the calling thread's queued WinEvents
// before it answers: a hook called again inside a window read of its thread.
void deliverWinEventsInWindowReads(bool on);
int eventWaiters();  // threads inside WaitForSingleObject on an event now
bool waitIdle(uint32_t timeoutMs);
uintptr_t waitForWindow(const std::string& className, bool mustBeVisible, uint32_t timeoutMs);
bool waitForNoQueues(uint32_t timeoutMs);

// screen and monitors
void setMonitors(const std::vector<MonitorDesc>& monitors);
std::vector<MonitorInfoOut> listMonitors();
void setScreenColor(uint32_t color);
void fillScreen(const Rect& rect, uint32_t color);
void setUnreadable(const Rect& rect);
uint32_t screenPixel(int32_t x, int32_t y);  // CLR_INVALID when unreadable
// A bitmap's pixel as a COLORREF; CLR_INVALID outside it or for no bitmap.
uint32_t bitmapPixel(uintptr_t bitmap, int32_t x, int32_t y);
std::vector<BitmapInfoOut> listBitmaps();
// What a window's client area shows in `area` (client coordinates), as
// COLORREFs row by row, black where nothing was drawn; `found` false for a
// window that never was (or was reset away).
std::vector<uint32_t> windowPixels(uintptr_t hwnd, const Rect& area, bool* found);
// Queues WM_DPICHANGED (the DPI on both axes, lParam the suggested physical
// rectangle) as a message sent to a module window, without waiting for the
// answer; false for a window of no module thread.
bool sendDpiChanged(uintptr_t hwnd, int dpi, const Rect& suggested);
void setDpi(const DpiSettings& settings);
DpiSettings dpiSettings();
int threadDpiAwareness(uint32_t tid);  // the context a thread has now
void setFontMetrics(int charWidth, int lineHeight);
std::vector<DrawRecord> drawingLog(uintptr_t hwnd, bool clear);  // hwnd 0: screen
void clearDrawingLogs();

// logs and failures
std::vector<CallRecord> callLog(const std::string& api, bool clear);
void clearCallLog();
void setCallLogEnabled(bool on);
void failNext(const std::string& api, int count, int skip, std::optional<std::string> match,
              std::optional<uint32_t> error);
void clearFailures();
// The window `hwnd` (of another process) is removed when the call after `skip`
// matching calls of `api` reaches the layer, before that call is answered.
void destroyOnCall(const std::string& api, uintptr_t hwnd, int skip,
                   std::optional<std::string> match);
// Calls of `api` (whose match key is `match`, when given; from thread
// `thread`, unless 0) wait inside the layer, the calling thread blocked, until
// releaseCalls(); other threads go on.
void holdCalls(const std::string& api, std::optional<std::string> match, uint32_t thread);
void releaseCalls();
int heldCalls();                                                     // calls waiting on a hold now
void failAllocations(const std::string& kind, int count, int skip);  // "malloc" | "new[]"
void failThreadStart(int count, int skip);
uint64_t threadStartFailures();

Counts counts();

}  // namespace win32sim
