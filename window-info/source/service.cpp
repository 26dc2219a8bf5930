// Module "systemRecord": window information behind desktop-capture source ids.
//
//   getWindowInfoLists(json)   JSON text of a list of ids "<kind>:<hwnd>:<n>";
//                              one object of thirteen strings per usable id,
//                              the last id first; undefined when none is usable
//   enumerateMaximizeWindows() undefined
//
// Everything runs synchronously on the script thread. Records and their texts
// live on the C runtime heap and are released before the call returns, on every
// way out; JSON errors and exhausted memory reach the script as exceptions.
// They are malloc blocks rather than C++ containers so that every one of them
// goes through one allocator: the simulation build links this module with
// --wrap=malloc, and its tests fail each allocation in turn to check that
// every way out releases what was made.
#include <windows.h>
#include <psapi.h>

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

// File name of the executable of the process that owns `window`: the text
// after the last backslash of its image path (possibly empty, which leaves
// `answer` without text), or "unknown" when it cannot be had.
void getOwnerProcessName(TextBuffer& answer, HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);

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

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  // No function names: the script sees "" as each function's name.
  exports.Set(Napi::String::New(env, "getWindowInfoLists"),
              Napi::Function::New<getWindowInfoLists>(env));
  exports.Set(Napi::String::New(env, "enumerateMaximizeWindows"),
              Napi::Function::New<enumerateMaximizeWindows>(env));
  return exports;
}

}  // namespace

NAPI_STATIC_MODULE(systemRecord, Init)
