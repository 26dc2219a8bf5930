// Process-wide state of the simulated desktop.
//
// One mutex guards everything below. API functions take it, change or read the
// state, and release it before calling back into window procedures, so module
// code never runs under the lock. One condition variable is notified on every
// change that a waiter may care about (messages, events, time, thread exit).
#pragma once

#include <windows.h>
#include <win32sim-module-resources.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../control/control.h"

namespace win32sim {

using U16 = std::u16string;

// ---- text helpers (UTF-16 <-> UTF-8; never glibc's wide functions) --------
U16 u16FromWide(LPCWSTR text);  // NUL-terminated
U16 u16FromWide(LPCWSTR text, int count);
// Lone surrogates and invalid sequences become U+FFFD, or fail when strict.
bool utf16ToUtf8(const char16_t* text, size_t count, bool strict, std::string& out);
bool utf8ToUtf16(const unsigned char* text, size_t count, bool strict, U16& out);
std::string utf8FromU16(const U16& text);  // lenient
U16 u16FromUtf8(const std::string& text);  // lenient
bool equalsIgnoreCase(const U16& a, const U16& b);
// Class and resource names may be integer atoms (MAKEINTRESOURCE).
std::string nameForLog(LPCWSTR name);

// ---- kernel objects --------------------------------------------------------
struct EventObject {
  bool manualReset = false;
  bool signaled = false;
  U16 name;
};

struct KernelHandle {
  enum Kind { Process, Event } kind = Event;
  uint32_t pid = 0;
  uint32_t access = 0;
  U16 imagePath;  // of the process when it was opened
  std::shared_ptr<EventObject> event;
};

struct ProcessEntry {
  uint32_t pid = 0;
  U16 imagePath;
  bool accessDenied = false;
  bool gone = false;
};

// ---- windows ---------------------------------------------------------------
struct WindowClass {
  U16 name;
  uintptr_t instance = 0;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  uintptr_t cursor = 0;
  uintptr_t background = 0;
  int windows = 0;
};

struct Window {
  uintptr_t handle = 0;
  U16 className;
  uintptr_t instance = 0;
  U16 title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{0, 0, 0, 0};
  bool visible = false;
  bool maximized = false;
  bool minimized = false;
  bool topmost = false;
  uint32_t pid = 0;
  uint32_t tid = 0;
  bool foreign = false;
  bool desktop = false;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  WNDPROC proc = nullptr;
  // The update region, kept as the smallest rectangle that holds it (client
  // coordinates; empty: nothing to paint), and whether it is to be erased.
  RECT update{0, 0, 0, 0};
  bool erase = false;
  // GetUpdateRect sent the erase and the window left it undone: BeginPaint
  // reports it in fErase.
  bool eraseUnhandled = false;
  bool invalid() const { return update.right > update.left && update.bottom > update.top; }
  bool destroying = false;
  // The desktop window manager's view: the visible frame (physical pixels;
  // the window rectangle when unset) and the DWM_CLOAKED_* bits.
  std::optional<RECT> frame;
  DWORD cloaked = 0;
  // Where the window is when neither minimized nor maximized (physical screen
  // pixels; the window rectangle when unset).
  std::optional<RECT> restored;
  int awareness = -1;  // DPI awareness of the creating thread (DpiAwareness)
};

// ---- messages --------------------------------------------------------------
struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

struct QueuedMessage {
  MSG msg;
  bool mouseInput = false;  // WM_SETCURSOR goes to the window before it is returned
};

// ---- low-level input hooks (WH_MOUSE_LL, WH_KEYBOARD_LL) ------------------
struct InputHook {
  uintptr_t handle = 0;
  int kind = 0;  // WH_MOUSE_LL or WH_KEYBOARD_LL
  HOOKPROC proc = nullptr;
  uint32_t tid = 0;  // the installing thread, where the hook is called
  // Its thread let an input wait past the time-out: the hook is no longer
  // called, though its handle stays until UnhookWindowsHookEx.
  bool removed = false;
};

// One call of a low-level hook for one input, made on the hook's thread
// while it takes messages; the input waits for its result.
struct HookCall {
  HOOKPROC proc = nullptr;
  int kind = 0;
  WPARAM wParam = 0;
  MSLLHOOKSTRUCT mouse{};
  KBDLLHOOKSTRUCT key{};
  LRESULT result = 0;
  bool done = false;
};

struct Queue {
  uint32_t tid = 0;
  std::deque<QueuedMessage> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<std::shared_ptr<HookCall>> hookCalls;
  bool quit = false;
  int quitCode = 0;
  bool waiting = false;  // blocked in GetMessageW
  HWND filterHwnd = nullptr;
  UINT filterMin = 0, filterMax = 0;
  // By virtual-key code: down as of the last key message the thread took
  // from its queue (what GetKeyState reports).
  bool keysDown[256] = {};
};

struct Timer {
  uintptr_t hwnd = 0;
  UINT_PTR id = 0;
  uint32_t tid = 0;
  UINT period = 0;
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
};

// ---- gdi ---------------------------------------------------------------------
struct DeviceContext {
  uintptr_t hwnd = 0;    // 0: the screen (or no window, for a memory DC)
  bool memory = false;   // CreateCompatibleDC
  uintptr_t bitmap = 0;  // a memory DC's selected bitmap (the stock one at first)
  uintptr_t font = 0;    // a created font selected into it; 0: the system font
  bool paint = false;    // from BeginPaint: EndPaint releases it, ReleaseDC does not
  int backgroundMode = OPAQUE;
  COLORREF textColor = 0;  // black, as a new DC's
};

// A DIB section: 32 bits per pixel, 0x00RRGGBB per pixel as the platform lays
// them out (blue in the lowest byte).
struct Bitmap {
  int32_t width = 0, height = 0;
  bool topDown = false;
  std::vector<uint32_t> bits;
  uintptr_t selectedIn = 0;  // the memory DC that holds it, if any
};

// What a window's client area shows, `width` x `height` pixels, row-major.
struct WindowSurface {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

struct CursorObject {
  uintptr_t module = 0;
  uint32_t resource = 0;
  bool system = false;
};

struct MonitorEntry {
  uintptr_t handle = 0;
  RECT rect{};
  RECT work{};
  bool primary = false;
  int dpi = 0;  // 0: the desktop's DPI
  U16 device;   // MONITORINFOEXW::szDevice
};

struct ScreenLayer {
  RECT rect{};
  bool unreadable = false;
  COLORREF color = 0;
};

// ---- failure injection -----------------------------------------------------
struct FailureRule {
  std::string api;
  int skip = 0;
  int count = 1;
  std::optional<std::string> match;
  uint32_t error = ERROR_NOT_ENOUGH_MEMORY;
};

// A window of another process that goes away when a call reaches the layer,
// before the call is answered.
struct HoldRule {
  std::string api;
  std::optional<std::string> match;
  uint32_t thread = 0;  // 0: any thread
};

struct DestroyRule {
  std::string api;
  int skip = 0;
  std::optional<std::string> match;
  uintptr_t hwnd = 0;
};

// ---- WinEvents (winevent.cpp) ------------------------------------------------
// Out-of-context hooks only: a raised event is queued for each hook that wants
// it and delivered on the hooking thread while that thread retrieves messages.
struct WinEventHook {
  uintptr_t handle = 0;
  uint32_t tid = 0;  // the hooking thread
  DWORD eventMin = 0, eventMax = 0;
  WINEVENTPROC proc = nullptr;
  DWORD pid = 0, thread = 0;  // 0: every process / thread
  DWORD flags = 0;
};

struct QueuedWinEvent {
  uintptr_t hook = 0;
  DWORD event = 0;
  uintptr_t hwnd = 0;
  LONG idObject = 0, idChild = 0;
  DWORD thread = 0;  // the thread the event comes from
  DWORD time = 0;
};

struct WinEventState {
  std::vector<WinEventHook> hooks;
  std::map<uint32_t, std::deque<QueuedWinEvent>> queued;  // by hooking thread
  std::vector<WinEventRecord> log;                        // every raised event
  std::vector<uintptr_t> halfGone;  // destroyed windows whose handle still answers
};

// DPI awareness as the context pseudo handles number it (-1 .. -4).
enum DpiAwareness {
  DpiUnaware = -1,
  DpiSystemAware = -2,
  DpiPerMonitor = -3,
  DpiPerMonitorV2 = -4
};

struct Desktop {
  std::mutex mu;
  std::condition_variable changed;

  uintptr_t nextHandle = 0x10010;  // the desktop window takes the first value
  uintptr_t newHandle() {
    uintptr_t h = nextHandle;
    nextHandle += 4;
    return h;
  }

  // Window handles as user32 makes them: the low 16 bits index the handle
  // table, the next 16 are the slot's uniqueness count, raised each time the
  // slot is used again. Slots are 0x0012, 0x0016, ... (2 modulo 4, so no
  // value of the counter above is ever a window handle); the desktop window
  // holds slot 0x0010 with the counter's first value. A freed slot is used
  // again first, lowest first.
  static constexpr uint32_t kFirstWindowSlot = 0x0012;
  static constexpr uint32_t kLastWindowSlot = 0xFFEE;  // below HWND_NOTOPMOST's 0xFFFE
  uint32_t nextWindowSlot = kFirstWindowSlot;
  std::set<uint32_t> freeWindowSlots;
  std::map<uint32_t, uint32_t> slotUniqueness;  // the last count each slot had
  std::map<uint32_t, uintptr_t> windowSlots;    // slot -> handle of its live window
  uintptr_t newWindowHandle();                  // 0 when the table is full
  void releaseWindowHandle(uintptr_t handle);
  // The window a handle names, as user32 resolves it: only the low 32 bits
  // count, and a uniqueness of 0 or 0xFFFF names whatever window holds the
  // slot. 0 when the handle names no window.
  uintptr_t windowHandleOf(uintptr_t given) const;

  // call log
  bool logEnabled = true;
  std::deque<CallRecord> log;
  uint64_t logBase = 0;  // sequence number of log.front()
  uint64_t logDropped = 0;
  std::vector<FailureRule> failures;
  std::vector<DestroyRule> destroyRules;
  std::vector<HoldRule> holds;
  int heldCalls = 0;
  std::condition_variable_any holdsChanged;

  // processes and kernel handles
  uint32_t hostPid = 0;
  U16 hostImagePath;
  std::map<uint32_t, ProcessEntry> processes;
  std::map<uintptr_t, KernelHandle> kernelHandles;

  // windows
  uintptr_t desktopWindow = 0;
  std::map<uintptr_t, Window> windows;
  std::vector<uintptr_t> zorder;  // top first; the topmost band leads
  std::vector<WindowClass> classes;
  ATOM nextAtom = 0xC000;
  uintptr_t activeWindow = 0;
  uint64_t windowsLostAtThreadExit = 0;

  // queues and time
  std::map<uint32_t, Queue> queues;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimerId = 1;
  uint64_t virtualNow = 0;
  bool realTime = false;
  // holdEventWaits: no wait on an event returns, signalled or not.
  bool eventWaitsHeld = false;
  // winEventsInWindowReads: IsWindowVisible first delivers the WinEvents
  // queued for the calling thread, as Wine 10 was seen to do (Windows calls
  // an out-of-context hook wherever its thread waits for another).
  bool winEventsInWindowReads = false;
  int eventWaiters = 0;  // threads inside a wait on an event now
  std::chrono::steady_clock::time_point realBase;
  uint64_t virtualAtRealBase = 0;
  uint64_t now() const;

  // input
  std::vector<InputHook> inputHooks;  // newest first
  // LowLevelHooksTimeout: how long an input waits for a hook's thread.
  int lowLevelHooksTimeoutMs = 1000;
  POINT cursorPos{0, 0};
  UINT buttons = 0;  // MK_* of held buttons
  // holdInputRouting: the windows as the display server still shows them
  // (hit-testable ones, top first, at their places then); mouse input goes
  // by these while the window calls answer the present.
  bool inputRoutingHeld = false;
  std::vector<std::pair<uintptr_t, RECT>> shownStacking;
  // setKeyboardFocus: the window keys go to instead of the active one (0:
  // the active window).
  uintptr_t keyboardFocus = 0;
  std::vector<InputRecord> inputLog;
  // By virtual-key code: down as the input reached the desktop, past the
  // low-level hooks (what GetAsyncKeyState reports).
  bool asyncKeysDown[256] = {};
  // Drawing per window (0: the screen); kept after a window is destroyed.
  std::map<uintptr_t, std::vector<DrawRecord>> drawing;
  // The pixels each window's client area shows, as blits and brushes drew
  // them (0x00RRGGBB, black where nothing was drawn); kept as the logs are.
  std::map<uintptr_t, WindowSurface> surfaces;
  // The suggested rectangles of the WM_DPICHANGED messages sent from the
  // control surface (the message's lParam points at one); kept until reset.
  std::vector<std::unique_ptr<RECT>> dpiChangedRects;

  // gdi
  std::map<uintptr_t, DeviceContext> dcs;
  std::map<uintptr_t, COLORREF> brushes;
  std::map<uintptr_t, Bitmap> bitmaps;
  std::map<uintptr_t, LONG> fonts;  // created fonts: their lfHeight
  uintptr_t stockFont = 0;          // what SelectObject returns for a DC's system font
  uintptr_t stockBitmap = 0;        // the 1x1 bitmap a new memory DC holds; never deleted
  std::map<int, uintptr_t> sysBrushes;
  // The resources each module registered when it was loaded, by module
  // handle; kept across reset().
  std::map<uintptr_t, std::vector<ModuleResource>> moduleResources;
  std::map<uintptr_t, CursorObject> cursors;
  std::map<uint32_t, uintptr_t> systemCursors;
  uintptr_t currentCursor = 0;
  std::vector<MonitorEntry> monitors;
  COLORREF screenColor = 0;
  std::vector<ScreenLayer> screenLayers;
  int charWidth = 8;
  int lineHeight = 16;

  // DPI: monitors, windows and the cursor are kept in physical pixels. A
  // thread that is not DPI aware sees them scaled by 96 / dpi; screen DCs
  // always work in physical pixels.
  int dpi = 96;
  int processAwareness = DpiUnaware;  // what threads start with
  std::map<uint32_t, int> threadAwareness;
  DpiCall dpiCall = DpiCall::V2;

  // WinEvents
  WinEventState winEvents;

  Desktop();
  void resetTestState();  // under lock
};

Desktop& desktop();

// ---- per-thread --------------------------------------------------------------
void setLastErrorValue(uint32_t error);
uint32_t currentThreadId();
void ensureQueue(Desktop& d);  // under lock: the calling thread gets a queue

// ---- call log and failure injection ---------------------------------------
LogArg arg(const char* key, int64_t value);
LogArg arg(const char* key, const std::string& text);
LogArg argHandle(const char* key, const void* handle);
LogArg argWide(const char* key, LPCWSTR text);

// Records the call and decides whether it fails by injection. On a failure the
// rule's error is already the thread's last error. Call under lock.
bool enter(Desktop& d, const char* api, std::vector<LogArg> args,
           const std::string& matchKey = std::string());
// Same, taking the lock itself; for calls that need the lock only for this.
bool enterUnlocked(const char* api, std::vector<LogArg> args,
                   const std::string& matchKey = std::string());

inline uintptr_t hv(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// A rectangle as the control surface gives it.
inline Rect toRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
template <typename H>
inline H toHandle(uintptr_t v) {
  return reinterpret_cast<H>(v);
}

// ---- shared internals ------------------------------------------------------
Window* findWindow(Desktop& d, HWND hwnd);
bool rectContains(const RECT& r, LONG x, LONG y);
uintptr_t hitTest(Desktop& d, LONG x, LONG y);
// The window mouse input at a point goes to: hitTest's, or while input
// routing is held the one the display server still shows there.
uintptr_t inputTarget(Desktop& d, LONG x, LONG y);
POINT clientOrigin(const Window& w);
RECT clientRect(const Window& w);
// The surface of a live window at its client size (pixels that still fit
// kept, new ones black); null for no such window. Under lock.
WindowSurface* windowSurface(Desktop& d, uintptr_t hwnd);
// Sets the pixels of `area` (clipped to the surface) to `value`.
void fillSurface(WindowSurface& s, const RECT& area, uint32_t value);
// The DIB value (0x00RRGGBB) of a COLORREF (0x00BBGGRR), and back.
inline uint32_t dibValueOf(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
COLORREF sysColor(int index);
// Coordinates as the calling thread sees them (under lock).
bool threadSeesLogical(Desktop& d);
LONG toLogical(Desktop& d, LONG physical);
LONG toPhysical(Desktop& d, LONG logical);
RECT rectToLogical(Desktop& d, const RECT& r);
RECT rectToPhysical(Desktop& d, const RECT& r);
// Brush value to color: created brush, system color brush, or COLOR_x + 1.
bool brushColor(Desktop& d, HBRUSH brush, COLORREF* color);
// Adds `rc` (client coordinates; nullptr: the whole client area) to a visible
// window's update region; `erase` marks the region for erasing.
void invalidateWindow(Window& w, bool erase, const RECT* rc = nullptr);
// Takes `rc` (nullptr: everything) out of the update region. The region is a
// rectangle: a part cut from its middle leaves it as it was.
void validateWindow(Window& w, const RECT* rc = nullptr);
// BeginPaint's work under the lock: WM_ERASEBKGND if the region is marked for
// erasing, then the region validated. Fills `ps`; false if the window went
// away during the erase.
bool beginPaintLocked(Desktop& d, std::unique_lock<std::mutex>& lk, HWND hwnd, PAINTSTRUCT* ps);
WindowClass* findClass(Desktop& d, LPCWSTR name, uintptr_t instance);
WindowClass* classOf(Desktop& d, const Window& w);
// Calls the window's procedure with the lock released for the call.
LRESULT sendLocked(Desktop& d, std::unique_lock<std::mutex>& lk, uintptr_t hwnd, UINT msg,
                   WPARAM wParam, LPARAM lParam);
// A button press activates and raises the window under the cursor.
void clickActivate(Desktop& d, uintptr_t hwnd);
// A module handle of this process: the host's, or a loaded shared object's
// base address.
bool isLoadedModule(uintptr_t module);
// The resource a module registered (see win32sim-module-resources.h).
const ModuleResource* findModuleResource(Desktop& d, uintptr_t module, ResourceType type,
                                         uint32_t id);
// Removes a window of another process without messages (under lock).
void removeForeignWindow(Desktop& d, uintptr_t hwnd);
// The monitor with the largest share of `r` (physical), else by `flags`.
uintptr_t monitorForRect(Desktop& d, const RECT& r, DWORD flags);
const MonitorEntry* findMonitor(Desktop& d, uintptr_t handle);
// The window rectangle a monitor is chosen by: the restored one while minimized.
RECT placementRect(const Window& w);
// The DPI a monitor runs at (its own, else the desktop's).
int monitorDpi(const Desktop& d, const MonitorEntry& m);
// The calling thread's DPI awareness (DpiAwareness), under lock.
int currentAwareness(Desktop& d);
void onThreadExit();
// Low-level input hooks (input-hooks.cpp). With the lock held through `lk`:
// calls the hooks of `kind` for one input, newest first, each on its own
// thread, and tells whether one of them swallowed it (returned non-zero).
bool inputSwallowed(Desktop& d, std::unique_lock<std::mutex>& lk, int kind, WPARAM wParam,
                    const MSLLHOOKSTRUCT* mouse, const KBDLLHOOKSTRUCT* key);
// Runs the first hook call waiting on the thread's queue, if any (lock
// released for the call); true when one ran.
bool runHookCall(Desktop& d, std::unique_lock<std::mutex>& lk, Queue& q);
// A thread's hooks go with it; inputs waiting on them go on unhooked.
void removeThreadHooks(Desktop& d, uint32_t tid);

// ---- WinEvents (winevent.cpp), under lock ------------------------------------
// Queues `event` for every hook that wants it; the source thread and process
// are the window's (none for 0 or a handle that is gone).
void raiseWinEvent(Desktop& d, DWORD event, uintptr_t hwnd, LONG idObject = OBJID_WINDOW,
                   LONG idChild = CHILDID_SELF);
// Whether thread `tid` has WinEvents waiting for delivery.
bool hasWinEvents(Desktop& d, uint32_t tid);
// Calls the callback of the oldest waiting WinEvent of `tid`, with the lock
// released for the call; false when none was waiting.
bool deliverWinEvent(Desktop& d, std::unique_lock<std::mutex>& lk, uint32_t tid);
// The hooks of a thread that ends go with it, as UnhookWinEvent would.
void dropWinEventHooks(Desktop& d, uint32_t tid);
// The window-state events between two states of a window: minimize start or
// end, location, show or hide, name, cloaking, in the documented order.
void raiseStateChanges(Desktop& d, const Window& before, const Window& after);
// EVENT_SYSTEM_FOREGROUND when the active window is no longer `before`.
void raiseForegroundChange(Desktop& d, uintptr_t before);
// HIDE (when visible) and DESTROY for a window about to be removed; nothing
// for one already destroyed halfway.
void raiseDestroy(Desktop& d, const Window& w);

}  // namespace win32sim
