// The windows a recorder offers and the reads they are made of. The filter
// and each read are the ones velquist's window records use (geometry.cpp),
// so that listWindows and the region pick offer the same windows with the
// same titles, frames and owners.

#include "recordable_windows.h"

#include <dwmapi.h>
#include <psapi.h>

#include <cstring>
#include <unordered_map>

#include "utf8_text.h"

namespace addon_common {

namespace {

BOOL CALLBACK collectWindow(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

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

}  // namespace

std::vector<HWND> topLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

bool mayOffer(HWND window, std::string* title) {
  if (!IsWindowVisible(window)) return false;
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  if ((exStyle & WS_EX_TOOLWINDOW) != 0 && (exStyle & WS_EX_APPWINDOW) == 0) return false;
  if (isCloaked(window)) return false;
  if (title != nullptr) {
    *title = windowTitle(window);
    return !title->empty();
  }
  WCHAR first[2];
  return InternalGetWindowText(window, first, 2) != 0;
}

bool stillOffered(HWND window, bool visible, bool cloaked, const std::string& title) {
  return visible && !cloaked && !title.empty() && IsWindow(window);
}

// InternalGetWindowText tells no length, so a text that fills the buffer is
// read again with a larger one, up to the 32767 units a window text can
// usefully hold.
std::string windowTitle(HWND window) {
  std::vector<WCHAR> buffer(256);
  for (;;) {
    const int capacity = static_cast<int>(buffer.size());
    const int length = InternalGetWindowText(window, buffer.data(), capacity);
    if (length < capacity - 1 || capacity >= 32768) return utf8String(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string windowClassName(HWND window) {
  WCHAR name[257];  // class names are at most 256 characters
  const int length = GetClassNameW(window, name, 257);
  return utf8String(name, length);
}

namespace {

bool dwmFrame(HWND window, RECT& frame) {
  return SUCCEEDED(
      DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame));
}

}  // namespace

RECT visibleFrame(HWND window, const RECT& bounds) {
  RECT frame;
  return dwmFrame(window, frame) ? frame : bounds;
}

RECT visibleFrame(HWND window) {
  RECT frame;
  if (dwmFrame(window, frame)) return frame;
  if (!GetWindowRect(window, &frame)) frame = RECT{0, 0, 0, 0};
  return frame;
}

bool isCloaked(HWND window) {
  DWORD cloaked = 0;
  return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) &&
         cloaked != 0;
}

std::string processFileName(DWORD processId) {
  std::string path;
  {
    ProcessHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    WCHAR image[kImagePathCapacity];
    if (process.get() == nullptr ||
        K32GetProcessImageFileNameW(process.get(), image, kImagePathCapacity) == 0) {
      return "unknown";
    }
    int length = 0;
    while (length < static_cast<int>(kImagePathCapacity) && image[length] != 0) ++length;
    path = utf8String(image, length);
  }
  const size_t backslash = path.rfind('\\');
  if (backslash == std::string::npos) return "unknown";
  return path.substr(backslash + 1);
}

std::vector<RecordableWindow> recordableWindows(const std::function<bool(HWND)>& skip) {
  std::vector<RecordableWindow> windows;
  // Windows of one process share its owner name: each process is asked once.
  std::unordered_map<DWORD, std::string> ownerNames;
  for (HWND window : topLevelWindows()) {
    RecordableWindow w;
    // The title is read whole where the filter looks for one: a server round
    // trip a window less under Wine.
    if ((skip && skip(window)) || !mayOffer(window, &w.title)) continue;
    w.handle = window;
    // No thread: the handle no longer names a window.
    if (GetWindowThreadProcessId(window, &w.ownerPid) == 0) continue;
    auto owner = ownerNames.find(w.ownerPid);
    if (owner == ownerNames.end()) {
      owner = ownerNames.emplace(w.ownerPid, processFileName(w.ownerPid)).first;
    }
    w.ownerName = owner->second;
    w.className = windowClassName(window);
    w.frame = visibleFrame(window);
    // Visible and not cloaked as the filter read them a moment ago: asked
    // again they would cost two more server round trips a window under Wine
    // (a fifth of the list's time) for a change the pick cannot keep out
    // anyway once the list is made. A window closed since is left out.
    if (stillOffered(window, true, false, w.title)) windows.push_back(std::move(w));
  }
  return windows;
}

}  // namespace addon_common
