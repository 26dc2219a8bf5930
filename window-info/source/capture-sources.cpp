// Capture-source resolution: the JSON list of ids read into window records,
// each with the file name of its owner's executable (getWindowInfoLists,
// window-info-lists.cpp, turns them into script objects).
//
// Records and their texts live on the C runtime heap and are released as a
// whole, on every way out. They are malloc blocks rather than C++ containers
// so that every one of them goes through one allocator: the simulation build
// links this module with --wrap=malloc, and its tests fail each allocation in
// turn to check that every way out releases what was made.
//
// The fuzz target (tests/fuzz/capture-sources.cpp) compiles this file into
// itself.
#include "capture-sources.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <nlohmann/json.hpp>

#include "recordable_windows.h"
#include "rect_util.h"

namespace velquist {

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

}  // namespace

// ---------------------------------------------------------------------------
// TextBuffer and the owner process lookup

TextBuffer::~TextBuffer() { std::free(text); }

void TextBuffer::clear() {
  std::free(text);
  text = nullptr;
  length = 0;
  capacity = 0;
}

void TextBuffer::reserve(size_t needed) {
  if (needed <= capacity) return;
  size_t grown = capacity * 2;
  if (grown < needed) grown = needed;
  char* block = static_cast<char*>(allocateBlock(grown));
  if (text != nullptr) std::memcpy(block, text, length + 1);
  std::free(text);
  text = block;
  capacity = grown;
}

void TextBuffer::assign(const char* source) {
  if (source == nullptr || source[0] == '\0') {
    clear();
    return;
  }
  const size_t sourceLength = std::strlen(source);
  reserve(sourceLength + 1);
  std::memcpy(text, source, sourceLength + 1);
  length = sourceLength;
}

void getProcessName(TextBuffer& answer, DWORD processId) {
  answer.assign(addon_common::processFileName(processId).c_str());
}

void getOwnerProcessName(TextBuffer& answer, HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  getProcessName(answer, processId);
}

// ---------------------------------------------------------------------------
// Capture-source resolution

namespace {

void freeWindowInfoNode(WindowInfoNode* node) {
  std::free(node->owner_name);
  std::free(node->window_name);
  std::free(node->chrome_source_id);
  std::free(node);
}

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

}  // namespace

void freeWindowInfoList(WindowInfoNode* head) {
  while (head != nullptr) {
    WindowInfoNode* next = head->next;
    freeWindowInfoNode(head);
    head = next;
  }
}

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

namespace {

bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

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
    node->owner_name =
        ownerName.text != nullptr ? copyText(ownerName.text, ownerName.length) : copyText("", 0);
    node->window_name = copyText("", 0);
    node->pos_x = static_cast<float>(rect.left);
    node->pos_y = static_cast<float>(rect.top);
    // Exact differences: edges far apart must not overflow 32 bits.
    node->width = static_cast<float>(rectWidth(rect));
    node->height = static_cast<float>(static_cast<int64_t>(rect.bottom) - rect.top);
    // The stored id ends at its first NUL; the split above saw all of it.
    node->chrome_source_id = copyText(source.c_str(), std::strlen(source.c_str()));
    list.pushFront(node.release());
  }
  return list.release();
}

HWND handleOfSourceId(const std::string& sourceId) {
  const std::vector<std::string> fields = splitByDelimiter(sourceId, ":");
  if (fields.size() != 3) return nullptr;
  return reinterpret_cast<HWND>(static_cast<intptr_t>(parseWindowsAtoi(fields[1].c_str())));
}

// ---------------------------------------------------------------------------
// Texts of the records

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

}  // namespace velquist
