// Shared fixture for the tests of the simulated Win32 layer.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "control.h"

namespace simtest {

// Gives the tests a simulated desktop that starts empty and a record of the messages its windows
// receive. RecordingProc adds each message to one vector shared by all threads, under seenMutex,
// and seenMessages reads it back, for one window or for all. Sim clears that record and resets the
// layer before a test; afterwards it removes this thread's windows, its queued messages and then
// the classes. A test can replace the answer to a single message by setting overrideMsg and
// overrideResult.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LONG_PTR userData;  // GWLP_USERDATA when the message arrived
};

// Messages seen by RecordingProc, across threads.
inline std::mutex seenMutex;
inline std::vector<Seen> seen;
// Result RecordingProc gives for one message (others go to DefWindowProcW).
inline UINT overrideMsg = 0;
inline LRESULT overrideResult = 0;

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  {
    std::lock_guard<std::mutex> lk(seenMutex);
    // The user data is read before the WM_NCCREATE branch below stores the creation parameter, so
    // the entry for WM_NCCREATE still shows the value from before that store.
    seen.push_back({hwnd, msg, wp, lp, GetWindowLongPtrW(hwnd, GWLP_USERDATA)});
  }
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  // Zero means no override, so message 0 cannot be overridden. The message is already recorded
  // here, but DefWindowProcW does not get to handle it.
  if (overrideMsg && msg == overrideMsg) return overrideResult;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

inline std::vector<UINT> seenMessages(HWND hwnd = nullptr) {
  std::lock_guard<std::mutex> lk(seenMutex);
  std::vector<UINT> out;
  for (const auto& s : seen)
    if (!hwnd || s.hwnd == hwnd) out.push_back(s.msg);
  return out;
}

// Turns each byte into one UTF-16 unit, which is right for ASCII text only.
inline std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class Sim : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kClass = L"sim_test_cls";

  void SetUp() override {
    win32sim::reset();
    {
      std::lock_guard<std::mutex> lk(seenMutex);
      seen.clear();
    }
    // Enough to switch the override off: overrideResult is read only after a match.
    overrideMsg = 0;
    instance = GetModuleHandleW(nullptr);
  }

  // Windows and classes of this thread go, so the next test starts empty.
  void TearDown() override {
    // Failures still armed by the test would otherwise hit the cleanup calls below.
    win32sim::clearFailures();
    uint32_t me = GetCurrentThreadId();
    // Windows go before classes, because a class cannot be unregistered while a window of it
    // exists.
    for (const auto& w : win32sim::listWindows())
      if (!w.foreign && w.tid == me) DestroyWindow(reinterpret_cast<HWND>(w.hwnd));
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    for (const auto& c : win32sim::listClasses()) {
      std::u16string name = u16(c.name);
      UnregisterClassW(reinterpret_cast<LPCWSTR>(name.c_str()),
                       reinterpret_cast<HINSTANCE>(c.instance));
    }
  }

  ATOM registerClass(const wchar_t* name = kClass, WNDPROC proc = RecordingProc,
                     HBRUSH background = nullptr, UINT style = 0) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
  }

  HWND createWindow(RECT r = {0, 0, 100, 100}, DWORD exStyle = 0, DWORD style = WS_POPUP,
                    void* param = nullptr, const wchar_t* cls = kClass) {
    return CreateWindowExW(exStyle, cls, L"", style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, instance, param);
  }

  HINSTANCE instance = nullptr;
};

inline uintptr_t hv(HWND h) { return reinterpret_cast<uintptr_t>(h); }

}  // namespace simtest
