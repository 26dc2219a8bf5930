// Module "systemRecord": window information behind desktop-capture source ids.
//
//   getWindowInfoLists(json)   JSON text of a list of ids "<kind>:<hwnd>:<n>";
//                              one object of thirteen strings per usable id,
//                              the last id first; undefined when none is usable
//   enumerateMaximizeWindows() undefined
//
// Beside them, window geometry in physical pixels, in records of numbers,
// booleans and UTF-8 texts (see "Window geometry" below):
//
//   getWindowDetailLists(ids)  an array of source-id strings; a record or null
//                              per id, in the order given
//   enumerateCaptureWindows()  records of the windows a recorder can offer,
//                              front to back
//   getForegroundWindowInfo()  the record of the window in front, or null
//   enumerateMonitorInfos()    the monitors, primary first as the platform
//                              enumerates them
//
// Everything runs synchronously on the script thread. Records and their texts
// live on the C runtime heap and are released before the call returns, on every
// way out; JSON errors and exhausted memory reach the script as exceptions.
// They are malloc blocks rather than C++ containers so that every one of them
// goes through one allocator: the simulation build links this module with
// --wrap=malloc, and its tests fail each allocation in turn to check that
// every way out releases what was made.
#include <windows.h>
#include <dwmapi.h>
#include <psapi.h>
#include <shellscalingapi.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <napi.h>
#include <nlohmann/json.hpp>

#include "napi_static_module.h"

namespace {

// ---------------------------------------------------------------------------
// Heap blocks

// malloc that reports exhaustion as std::bad_alloc.
void* allocateBlock(size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// A NUL-terminated heap copy of the first `length` bytes of `text`.
char* copyText(const char* text, size_t length) {
  char* block = static_cast<char*>(allocateBlock(length + 1));
  std::memcpy(block, text, length);
  block[length] = '\0';
  return block;
}

// ---------------------------------------------------------------------------
// TextBuffer: growable narrow text that receives an owner name.

struct TextBuffer {
  char* text = nullptr;  // NUL-terminated, or null while there is no text
  size_t length = 0;     // bytes without the terminator
  size_t capacity = 0;   // bytes of the block; 0 when there is none

  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer() { std::free(text); }

  void clear() {
    std::free(text);
    text = nullptr;
    length = 0;
    capacity = 0;
  }

  // Twice the old capacity or what is needed, whichever is larger; exactly
  // what is needed from an empty buffer.
  void reserve(size_t needed) {
    if (needed <= capacity) return;
    size_t grown = capacity * 2;
    if (grown < needed) grown = needed;
    char* block = static_cast<char*>(allocateBlock(grown));
    if (text != nullptr) std::memcpy(block, text, length + 1);
    std::free(text);
    text = block;
    capacity = grown;
  }

  void assign(const char* source) {
    if (source == nullptr || source[0] == '\0') {
      clear();
      return;
    }
    const size_t sourceLength = std::strlen(source);
    reserve(sourceLength + 1);
    std::memcpy(text, source, sourceLength + 1);
    length = sourceLength;
  }

  // UTF-16 (NUL-terminated within `limit` units) to UTF-8.
  void assignWide(const WCHAR* source, int limit) {
    int wideLength = 0;
    while (wideLength < limit && source[wideLength] != 0) ++wideLength;
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, source, wideLength, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return;
    reserve(static_cast<size_t>(bytes) + 1);
    text[bytes] = '\0';
    length = static_cast<size_t>(bytes);
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, source, wideLength, text, bytes, nullptr, nullptr);
    // A conversion that fails after measuring leaves no half-written text.
    if (written != bytes) clear();
  }
};

// ---------------------------------------------------------------------------
// Owner process lookup

class ProcessHandle {
 public:
  explicit ProcessHandle(HANDLE handle) : handle_(handle) {}
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ~ProcessHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

constexpr DWORD kImagePathCapacity = MAX_PATH;

// File name of the executable of process `processId`: the text after the
// last backslash of its image path (possibly empty, which leaves `answer`
// without text), or "unknown" when it cannot be had.
void getProcessName(TextBuffer& answer, DWORD processId) {
  ProcessHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  const char* name = "unknown";
  TextBuffer path;
  WCHAR image[kImagePathCapacity];
  if (process.get() != nullptr &&
      K32GetProcessImageFileNameW(process.get(), image, kImagePathCapacity) != 0) {
    path.assignWide(image, static_cast<int>(kImagePathCapacity));
    const char* backslash = path.text != nullptr ? std::strrchr(path.text, '\\') : nullptr;
    if (backslash != nullptr) name = backslash + 1;
  }
  answer.assign(name);
}

// The same for the process that owns `window`.
void getOwnerProcessName(TextBuffer& answer, HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  getProcessName(answer, processId);
}

// ---------------------------------------------------------------------------
// Capture-source resolution

struct WindowInfoNode {
  int32_t type;
  int32_t is_maximize;
  int32_t is_minimize;
  int32_t is_visible;
  int64_t owner_pid;
  int64_t id;
  char* owner_name;
  char* window_name;
  char* chrome_source_id;
  float pos_x;
  float pos_y;
  float width;
  float height;
  WindowInfoNode* next;
};

void freeWindowInfoNode(WindowInfoNode* node) {
  std::free(node->owner_name);
  std::free(node->window_name);
  std::free(node->chrome_source_id);
  std::free(node);
}

void freeWindowInfoList(WindowInfoNode* head) {
  while (head != nullptr) {
    WindowInfoNode* next = head->next;
    freeWindowInfoNode(head);
    head = next;
  }
}

// Owns a record list, newest record first.
class WindowInfoList {
 public:
  WindowInfoList() = default;
  explicit WindowInfoList(WindowInfoNode* head) : head_(head) {}
  WindowInfoList(const WindowInfoList&) = delete;
  WindowInfoList& operator=(const WindowInfoList&) = delete;
  ~WindowInfoList() { freeWindowInfoList(head_); }

  const WindowInfoNode* head() const { return head_; }
  void pushFront(WindowInfoNode* node) {
    node->next = head_;
    head_ = node;
  }
  WindowInfoNode* release() {
    WindowInfoNode* head = head_;
    head_ = nullptr;
    return head;
  }

 private:
  WindowInfoNode* head_ = nullptr;
};

// A record being filled; released unless handed on.
class PendingNode {
 public:
  PendingNode() : node_(static_cast<WindowInfoNode*>(allocateBlock(sizeof(WindowInfoNode)))) {
    std::memset(node_, 0, sizeof(WindowInfoNode));
  }
  PendingNode(const PendingNode&) = delete;
  PendingNode& operator=(const PendingNode&) = delete;
  ~PendingNode() {
    if (node_ != nullptr) freeWindowInfoNode(node_);
  }
  WindowInfoNode* operator->() const { return node_; }
  WindowInfoNode* release() {
    WindowInfoNode* node = node_;
    node_ = nullptr;
    return node;
  }

 private:
  WindowInfoNode* node_;
};

// Fields of `text` between occurrences of `delimiter`; n delimiters give
// n + 1 fields, empty ones included.
std::vector<std::string> splitByDelimiter(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> fields;
  const std::string joined = text + delimiter;
  size_t position = 0;
  while (position < joined.size()) {
    const size_t found = joined.find(delimiter, position);
    fields.push_back(joined.substr(position, found - position));
    position = found + delimiter.size();
  }
  return fields;
}

bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi of the Windows C runtime: white space, an optional sign, decimal
// digits; 0 without a number; out-of-range values saturate at INT_MAX and
// INT_MIN.
int32_t parseWindowsAtoi(const char* text) {
  while (isCSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > limit) {
      magnitude = limit;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

// The head of a new record list (newest first), or null when no id was usable.
// Throws the JSON library's parse and type errors and std::bad_alloc; records
// already made are released first.
WindowInfoNode* resolveCaptureSources(const char* text) {
  const nlohmann::json sources = nlohmann::json::parse(text, nullptr, true, false);
  if (sources == nullptr) return nullptr;

  WindowInfoList list;
  // Arrays give their elements, objects their values in key order, and a
  // string, number or boolean is one element by itself.
  for (const nlohmann::json& element : sources) {
    const std::string source = element.get<std::string>();
    const std::vector<std::string> fields = splitByDelimiter(source, ":");
    if (fields.size() != 3) continue;

    const HWND window =
        reinterpret_cast<HWND>(static_cast<intptr_t>(parseWindowsAtoi(fields[1].c_str())));

    TextBuffer ownerName;
    getOwnerProcessName(ownerName, window);

    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);

    RECT rect;
    rect.left = rect.top = rect.right = rect.bottom = 0;
    GetWindowRect(window, &rect);

    PendingNode node;
    node->next = nullptr;
    node->type = 0;
    node->owner_pid = static_cast<int64_t>(processId);
    node->id = 1;
    node->is_maximize = IsZoomed(window);
    node->is_minimize = IsIconic(window);
    node->is_visible = IsWindowVisible(window);
    node->owner_name = ownerName.text != nullptr ? copyText(ownerName.text, ownerName.length)
                                                 : copyText("", 0);
    node->window_name = copyText("", 0);
    node->pos_x = static_cast<float>(rect.left);
    node->pos_y = static_cast<float>(rect.top);
    // Exact differences: edges far apart must not overflow 32 bits.
    node->width = static_cast<float>(static_cast<int64_t>(rect.right) - rect.left);
    node->height = static_cast<float>(static_cast<int64_t>(rect.bottom) - rect.top);
    // The stored id ends at its first NUL; the split above saw all of it.
    node->chrome_source_id = copyText(source.c_str(), std::strlen(source.c_str()));
    list.pushFront(node.release());
  }
  return list.release();
}

// ---------------------------------------------------------------------------
// Module surface

// "%f" of the value widened to double: six decimals, no exponent. to_chars
// formats as printf does in the C locale, so the decimal point stays "." even
// when the host process has set a locale of its own.
std::string formatFloat(float value) {
  // Enough for any float in fixed notation: 39 digits, sign, point, 6 decimals.
  char text[64];
  const std::to_chars_result formatted = std::to_chars(
      text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 6);
  return std::string(text, formatted.ptr);
}

// A fresh plain object with exactly the thirteen strings as own data
// properties, in this order. Defined, not assigned: a setter or a read-only
// property that a script put on Object.prototype must not take a value away.
Napi::Object toScriptObject(Napi::Env env, const WindowInfoNode& node) {
  const auto field = [env](const char* key, const std::string& value) {
    return Napi::PropertyDescriptor::Value(key, Napi::String::New(env, value),
                                           napi_default_jsproperty);
  };
  Napi::Object object = Napi::Object::New(env);
  object.DefineProperties({
      field("window_name", node.window_name),
      field("id", std::to_string(node.id)),
      field("pos_x", formatFloat(node.pos_x)),
      field("pos_y", formatFloat(node.pos_y)),
      field("width", formatFloat(node.width)),
      field("height", formatFloat(node.height)),
      field("owner_name", node.owner_name),
      field("owner_pid", std::to_string(node.owner_pid)),
      field("type", std::to_string(node.type)),
      field("chrome_source_id", node.chrome_source_id),
      field("is_maximize", std::to_string(node.is_maximize)),
      field("is_minimize", std::to_string(node.is_minimize)),
      field("is_visible", std::to_string(node.is_visible)),
  });
  return object;
}

Napi::Value buildWindowInfoLists(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  // info[0] is undefined when the call has no argument.
  const std::string text = info[0].ToString().Utf8Value();

  // The text ends at its first NUL.
  WindowInfoList list(resolveCaptureSources(text.c_str()));
  if (list.head() == nullptr) return env.Undefined();

  size_t count = 0;
  for (const WindowInfoNode* node = list.head(); node != nullptr; node = node->next) ++count;
  // Elements too are defined as own data properties, past any setter on
  // Array.prototype or Object.prototype.
  Napi::Array result = Napi::Array::New(env, count);
  uint32_t index = 0;
  for (const WindowInfoNode* node = list.head(); node != nullptr; node = node->next) {
    result.DefineProperty(Napi::PropertyDescriptor::Value(
        Napi::String::New(env, std::to_string(index++)), toScriptObject(env, *node),
        napi_default_jsproperty));
  }
  return result;
}

// The longest error text handed to the script, in bytes. The library's own
// wording (kind, id, line and column, what it expected) stays well under 300
// bytes; what follows is the input it last read, which for an unterminated
// string is the rest of the text. 1024 bytes keep the wording and several
// hundred bytes of that context, and keep a huge argument from giving an
// equally huge exception message.
constexpr size_t kErrorMessageLimit = 1024;
constexpr char kCutMarker[] = "...";

struct BoundedMessage {
  char text[kErrorMessageLimit + 1];  // NUL-terminated
};

// `message`, or its first bytes up to a UTF-8 character boundary followed by
// "..." so that the whole is at most kErrorMessageLimit bytes. Allocates
// nothing, as it runs while an error is being reported.
BoundedMessage boundedErrorMessage(const char* message) {
  BoundedMessage bounded;
  const size_t length = std::strlen(message);
  if (length <= kErrorMessageLimit) {
    std::memcpy(bounded.text, message, length + 1);
    return bounded;
  }
  size_t cut = kErrorMessageLimit - (sizeof kCutMarker - 1);
  while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
  std::memcpy(bounded.text, message, cut);
  std::memcpy(bounded.text + cut, kCutMarker, sizeof kCutMarker);
  return bounded;
}

Napi::Value getWindowInfoLists(const Napi::CallbackInfo& info) {
  // Only Napi::Error crosses node-addon-api's callback wrapper; anything else
  // would end the process.
  try {
    return buildWindowInfoLists(info);
  } catch (const nlohmann::json::exception& error) {
    throw Napi::Error::New(info.Env(), boundedErrorMessage(error.what()).text);
  } catch (const std::bad_alloc&) {
    throw Napi::Error::New(info.Env(), "out of memory");
  }
}

Napi::Value enumerateMaximizeWindows(const Napi::CallbackInfo& info) {
  return info.Env().Undefined();
}

// ---------------------------------------------------------------------------
// Window geometry
//
// Every query runs with the calling thread per-monitor DPI aware (restored
// afterwards), so rectangles are physical pixels whatever the host's own
// awareness. No call sends a message to the window: the title comes from
// InternalGetWindowText, which reads the text the window manager keeps, so a
// hung application cannot hang the caller. A call that fails leaves its
// field at a fallback and the record is still made:
//
//   title, className   ""
//   bounds             { 0, 0, 0, 0 }
//   frame              bounds (no DWM frame: composition off, or no such
//                      attribute on this system)
//   restored           bounds; also for a minimized or maximized window
//                      whose placement gives back its current rectangle (Wine
//                      answers so for windows of other processes: Wine 8 for
//                      minimized ones, Wine 10 for both)
//   maximized, minimized, visible, cloaked   false
//   monitor            null; its dpi 96 where the monitor's cannot be read
//   owner              { pid 0, "unknown" } as getWindowInfoLists resolves it
//
// A handle that names no window (GetWindowThreadProcessId gives no thread)
// gives no record; a window that closes halfway keeps what was read before.

// SetThreadDpiAwarenessContext exists from Windows 10 1607 on; it is looked up
// at run time (once per call of a module function, never per window) so that
// the module still loads where it is missing, and there the queries run in
// the thread's own context.
using SetThreadDpiContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

SetThreadDpiContextFn threadDpiContextSetter() {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  FARPROC proc = user32 != nullptr ? GetProcAddress(user32, "SetThreadDpiAwarenessContext") : nullptr;
  return reinterpret_cast<SetThreadDpiContextFn>(reinterpret_cast<void*>(proc));
}

// Per-monitor aware (v2, else the first per-monitor context, all that Wine 8
// accepts) for a scope; the previous context comes back at its end.
class PerMonitorDpiScope {
 public:
  PerMonitorDpiScope() : set_(threadDpiContextSetter()) {
    if (set_ == nullptr) return;
    previous_ = set_(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (previous_ == nullptr) previous_ = set_(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  }
  ~PerMonitorDpiScope() {
    if (previous_ != nullptr) set_(previous_);
  }
  PerMonitorDpiScope(const PerMonitorDpiScope&) = delete;
  PerMonitorDpiScope& operator=(const PerMonitorDpiScope&) = delete;

 private:
  SetThreadDpiContextFn set_;
  DPI_AWARENESS_CONTEXT previous_ = nullptr;
};

struct MonitorRecord {
  RECT bounds{0, 0, 0, 0};
  RECT workArea{0, 0, 0, 0};
  UINT dpi = 96;
  bool primary = false;
};

struct WindowRecord {
  std::string sourceId;
  HWND handle = nullptr;
  std::string title;
  std::string className;
  RECT bounds{0, 0, 0, 0};
  RECT frame{0, 0, 0, 0};
  RECT restored{0, 0, 0, 0};
  bool maximized = false;
  bool minimized = false;
  bool visible = false;
  bool cloaked = false;
  bool hasMonitor = false;
  MonitorRecord monitor;
  DWORD ownerPid = 0;
  std::string ownerName;
};

// UTF-16 of known length to UTF-8; "" when the conversion fails.
std::string utf8FromWide(const WCHAR* text, int length) {
  if (length <= 0) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], bytes, nullptr, nullptr) != bytes) {
    return std::string();
  }
  return out;
}

// The window's text. InternalGetWindowText tells no length, so a text that
// fills the buffer is read again with a larger one, up to the 32767 units a
// window text can usefully hold.
std::string windowTitle(HWND window) {
  std::vector<WCHAR> buffer(256);
  for (;;) {
    const int capacity = static_cast<int>(buffer.size());
    const int length = InternalGetWindowText(window, buffer.data(), capacity);
    if (length < capacity - 1 || capacity >= 32768) return utf8FromWide(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string windowClassName(HWND window) {
  WCHAR name[257];  // class names are at most 256 characters
  const int length = GetClassNameW(window, name, 257);
  return utf8FromWide(name, length);
}

bool readMonitor(HMONITOR handle, MonitorRecord& out) {
  MONITORINFO info;
  info.cbSize = sizeof info;
  if (handle == nullptr || !GetMonitorInfoW(handle, &info)) return false;
  out.bounds = info.rcMonitor;
  out.workArea = info.rcWork;
  out.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  UINT dpiX = 0, dpiY = 0;
  out.dpi = SUCCEEDED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX != 0 ? dpiX : 96;
  return true;
}

// The restored rectangle in screen coordinates. The placement of a window
// without WS_EX_TOOLWINDOW is in workspace coordinates: relative to the work
// area of its monitor, which may start right of or below a taskbar.
RECT restoredRect(HWND window, const WindowRecord& record, LONG_PTR exStyle) {
  WINDOWPLACEMENT placement;
  std::memset(&placement, 0, sizeof placement);
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window, &placement)) return record.bounds;
  RECT r = placement.rcNormalPosition;
  const RECT& b = record.bounds;
  if ((record.minimized || record.maximized) && r.left == b.left && r.top == b.top && r.right == b.right && r.bottom == b.bottom) {
    return record.bounds;
  }
  if ((exStyle & WS_EX_TOOLWINDOW) == 0 && record.hasMonitor) {
    const LONG dx = record.monitor.workArea.left - record.monitor.bounds.left;
    const LONG dy = record.monitor.workArea.top - record.monitor.bounds.top;
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  return r;
}

// Reads one window (the caller holds a PerMonitorDpiScope). False when the
// handle names no window.
bool readWindow(HWND window, std::string sourceId, WindowRecord& record) {
  DWORD processId = 0;
  if (window == nullptr || GetWindowThreadProcessId(window, &processId) == 0) return false;
  record.sourceId = std::move(sourceId);
  record.handle = window;
  record.ownerPid = processId;
  TextBuffer ownerName;
  getProcessName(ownerName, processId);
  record.ownerName = ownerName.text != nullptr ? ownerName.text : "";

  record.title = windowTitle(window);
  record.className = windowClassName(window);
  if (!GetWindowRect(window, &record.bounds)) record.bounds = RECT{0, 0, 0, 0};
  if (FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &record.frame,
                                   sizeof record.frame))) {
    record.frame = record.bounds;
  }
  DWORD cloaked = 0;
  record.cloaked = SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) &&
                   cloaked != 0;
  record.maximized = IsZoomed(window) != FALSE;
  record.minimized = IsIconic(window) != FALSE;
  record.visible = IsWindowVisible(window) != FALSE;
  record.hasMonitor = readMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), record.monitor);
  record.restored = restoredRect(window, record, GetWindowLongPtrW(window, GWL_EXSTYLE));
  return true;
}

// "window:<handle>:0", a source id that getWindowInfoLists accepts.
std::string windowSourceId(HWND window) {
  return "window:" + std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(window))) + ":0";
}

// What a recorder offers: visible, not cloaked, with a title, and not a tool
// window unless it asks for a taskbar button. Checked cheapest first; the
// record is read only for windows that pass.
bool readCaptureWindow(HWND window, WindowRecord& record) {
  if (!IsWindowVisible(window)) return false;
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  if ((exStyle & WS_EX_TOOLWINDOW) != 0 && (exStyle & WS_EX_APPWINDOW) == 0) return false;
  DWORD cloaked = 0;
  if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked != 0) {
    return false;
  }
  WCHAR first[2];
  if (InternalGetWindowText(window, first, 2) == 0) return false;
  // The window may have closed, been hidden or lost its title meanwhile; one
  // that closed after its last query is left out too.
  return readWindow(window, windowSourceId(window), record) && record.visible && !record.cloaked &&
         !record.title.empty() && IsWindow(window);
}

Napi::Object rectObject(Napi::Env env, const RECT& r) {
  Napi::Object object = Napi::Object::New(env);
  object.Set("x", Napi::Number::New(env, r.left));
  object.Set("y", Napi::Number::New(env, r.top));
  object.Set("width", Napi::Number::New(env, static_cast<double>(static_cast<int64_t>(r.right) - r.left)));
  object.Set("height", Napi::Number::New(env, static_cast<double>(static_cast<int64_t>(r.bottom) - r.top)));
  return object;
}

Napi::Object monitorObject(Napi::Env env, const MonitorRecord& m) {
  Napi::Object object = Napi::Object::New(env);
  object.Set("bounds", rectObject(env, m.bounds));
  object.Set("workArea", rectObject(env, m.workArea));
  object.Set("dpi", Napi::Number::New(env, m.dpi));
  object.Set("scale", Napi::Number::New(env, m.dpi / 96.0));
  object.Set("primary", Napi::Boolean::New(env, m.primary));
  return object;
}

Napi::Object windowObject(Napi::Env env, const WindowRecord& w) {
  Napi::Object object = Napi::Object::New(env);
  object.Set("sourceId", Napi::String::New(env, w.sourceId));
  object.Set("handle", Napi::Number::New(env, static_cast<double>(reinterpret_cast<intptr_t>(w.handle))));
  object.Set("title", Napi::String::New(env, w.title));
  object.Set("className", Napi::String::New(env, w.className));
  object.Set("bounds", rectObject(env, w.bounds));
  object.Set("frame", rectObject(env, w.frame));
  object.Set("restored", rectObject(env, w.restored));
  object.Set("maximized", Napi::Boolean::New(env, w.maximized));
  object.Set("minimized", Napi::Boolean::New(env, w.minimized));
  object.Set("visible", Napi::Boolean::New(env, w.visible));
  object.Set("cloaked", Napi::Boolean::New(env, w.cloaked));
  object.Set("monitor", w.hasMonitor ? Napi::Value(monitorObject(env, w.monitor)) : env.Null());
  Napi::Object owner = Napi::Object::New(env);
  owner.Set("pid", Napi::Number::New(env, w.ownerPid));
  owner.Set("name", Napi::String::New(env, w.ownerName));
  object.Set("owner", owner);
  return object;
}

// The handle of a source id as getWindowInfoLists reads it; null for an id
// that has not exactly three fields.
HWND handleOfSourceId(const std::string& sourceId) {
  const std::vector<std::string> fields = splitByDelimiter(sourceId, ":");
  if (fields.size() != 3) return nullptr;
  return reinterpret_cast<HWND>(static_cast<intptr_t>(parseWindowsAtoi(fields[1].c_str())));
}

// Turns exhausted memory into the script's Error, as getWindowInfoLists does.
template <typename Body>
Napi::Value guarded(const Napi::CallbackInfo& info, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    throw Napi::Error::New(info.Env(), "out of memory");
  }
}

Napi::Value getWindowDetailLists(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsArray()) {
    throw Napi::TypeError::New(env, "getWindowDetailLists: sourceIds must be an array of strings");
  }
  const Napi::Array ids = info[0].As<Napi::Array>();
  std::vector<std::string> sourceIds;
  for (uint32_t i = 0; i < ids.Length(); ++i) {
    const Napi::Value id = ids.Get(i);
    if (!id.IsString()) {
      throw Napi::TypeError::New(env, "getWindowDetailLists: sourceIds[" + std::to_string(i) +
                                          "] must be a string");
    }
    sourceIds.push_back(id.As<Napi::String>().Utf8Value());
  }
  return guarded(info, [&]() -> Napi::Value {
    std::vector<WindowRecord> records(sourceIds.size());
    std::vector<bool> found(sourceIds.size(), false);
    {
      PerMonitorDpiScope dpi;
      for (size_t i = 0; i < sourceIds.size(); ++i) {
        found[i] = readWindow(handleOfSourceId(sourceIds[i]), sourceIds[i], records[i]);
      }
    }
    Napi::Array result = Napi::Array::New(env, sourceIds.size());
    for (size_t i = 0; i < records.size(); ++i) {
      result.Set(static_cast<uint32_t>(i), found[i] ? Napi::Value(windowObject(env, records[i])) : env.Null());
    }
    return result;
  });
}

BOOL CALLBACK collectWindow(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

Napi::Value enumerateCaptureWindows(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  return guarded(info, [&]() -> Napi::Value {
    std::vector<HWND> handles;
    std::vector<WindowRecord> records;
    {
      PerMonitorDpiScope dpi;
      // Top-level windows in z-order, top first. A failed enumeration keeps
      // the windows it reached.
      EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&handles));
      for (HWND window : handles) {
        WindowRecord record;
        if (readCaptureWindow(window, record)) records.push_back(std::move(record));
      }
    }
    Napi::Array result = Napi::Array::New(env, records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      result.Set(static_cast<uint32_t>(i), windowObject(env, records[i]));
    }
    return result;
  });
}

Napi::Value getForegroundWindowInfo(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  return guarded(info, [&]() -> Napi::Value {
    WindowRecord record;
    bool found = false;
    {
      PerMonitorDpiScope dpi;
      HWND window = GetForegroundWindow();
      found = window != nullptr && readWindow(window, windowSourceId(window), record);
    }
    return found ? Napi::Value(windowObject(env, record)) : env.Null();
  });
}

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}

Napi::Value enumerateMonitorInfos(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  return guarded(info, [&]() -> Napi::Value {
    std::vector<MonitorRecord> monitors;
    {
      PerMonitorDpiScope dpi;
      std::vector<HMONITOR> handles;
      EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&handles));
      for (HMONITOR handle : handles) {
        MonitorRecord monitor;
        // A monitor detached meanwhile is left out.
        if (readMonitor(handle, monitor)) monitors.push_back(monitor);
      }
    }
    Napi::Array result = Napi::Array::New(env, monitors.size());
    for (size_t i = 0; i < monitors.size(); ++i) {
      result.Set(static_cast<uint32_t>(i), monitorObject(env, monitors[i]));
    }
    return result;
  });
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  // No function names: the script sees "" as each function's name.
  exports.Set(Napi::String::New(env, "getWindowInfoLists"),
              Napi::Function::New<getWindowInfoLists>(env));
  exports.Set(Napi::String::New(env, "enumerateMaximizeWindows"),
              Napi::Function::New<enumerateMaximizeWindows>(env));
  exports.Set(Napi::String::New(env, "getWindowDetailLists"),
              Napi::Function::New<getWindowDetailLists>(env));
  exports.Set(Napi::String::New(env, "enumerateCaptureWindows"),
              Napi::Function::New<enumerateCaptureWindows>(env));
  exports.Set(Napi::String::New(env, "getForegroundWindowInfo"),
              Napi::Function::New<getForegroundWindowInfo>(env));
  exports.Set(Napi::String::New(env, "enumerateMonitorInfos"),
              Napi::Function::New<enumerateMonitorInfos>(env));
  return exports;
}

}  // namespace

NAPI_STATIC_MODULE(systemRecord, Init)
