// Capture-source resolution behind getWindowInfoLists: the JSON list of ids
// read into a list of window records (WindowInfoNode, newest first), the
// owning executable's name, and the texts the records are reported with.
// Script thread only; nothing here touches Node-API.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velquist {

// Growable narrow text that receives an owner name.
struct TextBuffer {
  char* text = nullptr;  // NUL-terminated, or null while there is no text
  size_t length = 0;     // bytes without the terminator
  size_t capacity = 0;   // bytes of the block; 0 when there is none

  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer();

  void clear();
  // Twice the old capacity or what is needed, whichever is larger; exactly
  // what is needed from an empty buffer.
  void reserve(size_t needed);
  void assign(const char* source);
};

// File name of the executable of process `processId`: the text after the
// last backslash of its image path (possibly empty, which leaves `answer`
// without text), or "unknown" when it cannot be had.
void getProcessName(TextBuffer& answer, DWORD processId);
// The same for the process that owns `window`.
void getOwnerProcessName(TextBuffer& answer, HWND window);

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

void freeWindowInfoList(WindowInfoNode* head);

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

// Fields of `text` between occurrences of `delimiter`; n delimiters give
// n + 1 fields, empty ones included.
std::vector<std::string> splitByDelimiter(const std::string& text, const std::string& delimiter);

// atoi of the Windows C runtime: white space, an optional sign, decimal
// digits; 0 without a number; out-of-range values saturate at INT_MAX and
// INT_MIN.
int32_t parseWindowsAtoi(const char* text);

// The handle of a source id as the resolver reads it; null for an id that
// has not exactly three fields.
HWND handleOfSourceId(const std::string& sourceId);

// The head of a new record list (newest first), or null when no id was usable.
// Throws the JSON library's parse and type errors and std::bad_alloc; records
// already made are released first.
WindowInfoNode* resolveCaptureSources(const char* text);

// "%f" of the value widened to double, in the C locale.
std::string formatFloat(float value);

// The longest error text handed to the script, in bytes. The library's own
// wording (kind, id, line and column, what it expected) stays well under 300
// bytes; what follows is the input it last read, which for an unterminated
// string is the rest of the text. 1024 bytes keep the wording and several
// hundred bytes of that context, and keep a huge argument from giving an
// error message as large as itself.
constexpr size_t kErrorMessageLimit = 1024;
constexpr char kCutMarker[] = "...";

struct BoundedMessage {
  char text[kErrorMessageLimit + 1];  // NUL-terminated
};

// `message`, or its first bytes up to a UTF-8 character boundary followed by
// "..." so that the whole is at most kErrorMessageLimit bytes. Allocates
// nothing, as it runs while an error is being reported.
BoundedMessage boundedErrorMessage(const char* message);

}  // namespace velquist
