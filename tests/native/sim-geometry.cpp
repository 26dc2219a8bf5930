// Window enumeration, window texts, placement, the window manager's frame and
// cloaking, the monitor of a window and its DPI, windows that go away when a
// call reaches the layer.
#include <dwmapi.h>
#include <shellscalingapi.h>

#include <vector>

#include "sim-fixture.h"

using namespace simtest;

namespace {

// Checks what the simulated layer tells about windows of other programs: enumeration order, texts,
// placement, frame, cloaking, monitor and DPI. The tests create such windows with foreign, which
// gives an integer handle, and turn that into an HWND with h for the Win32 calls. Between calls
// they change the state with updateWindowState. With destroyOnCall they remove a window at the
// moment a named call arrives, which puts its loss before or after a chosen step.
uintptr_t foreign(win32sim::Rect rect, const std::string& title = "title") {
  win32sim::WindowDesc desc;
  desc.rect = rect;
  desc.title = title;
  desc.className = "Foreign_cls";
  return win32sim::createForeignWindow(desc);
}

HWND h(uintptr_t handle) { return reinterpret_cast<HWND>(handle); }

// data points to the caller's vector, which must outlive the enumeration. TRUE keeps it going.
BOOL CALLBACK collect(HWND hwnd, LPARAM data) {
  reinterpret_cast<std::vector<uintptr_t>*>(data)->push_back(reinterpret_cast<uintptr_t>(hwnd));
  return TRUE;
}

TEST_F(Sim, EnumWindowsGivesTopLevelWindowsTopFirstAsTheyWereWhenItBegan) {
  uintptr_t a = foreign({0, 0, 10, 10});
  uintptr_t b = foreign({0, 0, 10, 10});
  win32sim::WindowDesc top;
  top.topmost = true;
  uintptr_t c = foreign({0, 0, 10, 10});
  win32sim::updateWindowState(c, top);
  // b goes as the enumeration is entered, before its snapshot.
  std::vector<uintptr_t> seenHandles;
  win32sim::destroyOnCall("EnumWindows", b, 0, std::nullopt);
  EXPECT_TRUE(EnumWindows(collect, reinterpret_cast<LPARAM>(&seenHandles)));
  EXPECT_EQ(seenHandles, (std::vector<uintptr_t>{c, a}));
  // a becomes topmost after c and so lies above it. d is newer than both but not topmost, so it
  // comes last: {a, c, d}.
  win32sim::updateWindowState(a, top);
  seenHandles.clear();
  uintptr_t d = foreign({0, 0, 10, 10});
  // The rule fires at the first IsWindow call, made inside the callback. The handle of d is
  // therefore still handed out although the window is gone by then.
  win32sim::destroyOnCall("IsWindow", d, 0, std::nullopt);
  EXPECT_TRUE(EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        IsWindow(hwnd);  // d goes on the first call, after the snapshot
        return collect(hwnd, data);
      },
      reinterpret_cast<LPARAM>(&seenHandles)));
  EXPECT_EQ(seenHandles, (std::vector<uintptr_t>{a, c, d}));
  EXPECT_FALSE(IsWindow(h(d)));
}

TEST_F(Sim, EnumWindowsStopsWhenTheCallbackSaysSo) {
  foreign({0, 0, 10, 10});
  foreign({0, 0, 10, 10});
  int calls = 0;
  // The counter becomes 1 on the first call and 1 < 1 is false, so the callback stops at once.
  // EnumWindows then returns FALSE although nothing failed.
  EXPECT_FALSE(
      EnumWindows([](HWND, LPARAM data) -> BOOL { return ++*reinterpret_cast<int*>(data) < 1; },
                  reinterpret_cast<LPARAM>(&calls)));
  EXPECT_EQ(calls, 1);
}

TEST_F(Sim, WindowTextAndClassNameAreCutToTheBuffer) {
  // Eight UTF-16 units: five letters, a space and two ideographs.
  uintptr_t w = foreign({0, 0, 10, 10}, "Écran 録画");
  WCHAR text[64];
  // [capacity, count copied]
  const int cases[][2] = {{64, 8}, {9, 8}, {8, 7}, {2, 1}, {1, 0}};
  // The capacity includes the terminating zero, which is written even when the text is cut: 9
  // holds all eight units, 8 holds seven, and 1 holds only the zero.
  for (const auto& c : cases) {
    EXPECT_EQ(InternalGetWindowText(h(w), text, c[0]), c[1]) << c[0];
    EXPECT_EQ(text[c[1]], 0) << c[0];
  }
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(GetClassNameW(h(w), text, 64), 11);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text), 11), u"Foreign_cls");
  // With no room even for the zero, the call fails instead of cutting the text.
  EXPECT_EQ(InternalGetWindowText(h(w), text, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  win32sim::destroyForeignWindow(w);
  EXPECT_EQ(InternalGetWindowText(h(w), text, 64), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetClassNameW(h(w), text, 64), 0);
}

TEST_F(Sim, PlacementIsInWorkspaceCoordinatesExceptForToolWindows) {
  win32sim::MonitorDesc monitor;
  monitor.rect = {0, 0, 1920, 1080};
  // The work area starts at (60, 40), and workspace coordinates count from there: the restored
  // rectangle {300, 200, 940, 680} becomes {240, 160, 880, 640}.
  monitor.work = win32sim::Rect{60, 40, 1920, 1080};
  win32sim::setMonitors({monitor});
  uintptr_t w = foreign({-32000, -32000, -31840, -31976});
  win32sim::WindowDesc state;
  state.minimized = true;
  state.restored = win32sim::Rect{300, 200, 940, 680};
  win32sim::updateWindowState(w, state);

  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ASSERT_TRUE(GetWindowPlacement(h(w), &placement));
  EXPECT_EQ(placement.showCmd, UINT(SW_SHOWMINIMIZED));
  // Refers into placement, so the check after the second call reads the new values through the
  // same name.
  const RECT& r = placement.rcNormalPosition;
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
            (std::vector<LONG>{240, 160, 880, 640}));

  // Only the style is set; the restored rectangle from the earlier update stays, and now comes
  // back without the shift by the work area.
  win32sim::WindowDesc tool;
  tool.exStyle = WS_EX_TOOLWINDOW | WS_VISIBLE;
  win32sim::updateWindowState(w, tool);
  ASSERT_TRUE(GetWindowPlacement(h(w), &placement));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
            (std::vector<LONG>{300, 200, 940, 680}));

  placement.length = 0;
  EXPECT_FALSE(GetWindowPlacement(h(w), &placement));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(Sim, DwmGivesTheFrameInPhysicalPixelsAndTheCloakBits) {
  // The desktop is at 144 and the thread is unaware, so calls that scale for the thread divide by
  // 1.5.
  win32sim::setDpi({144, -1, win32sim::DpiCall::V2});
  uintptr_t w = foreign({-12, -12, 1932, 1092});
  RECT frame{};
  ASSERT_EQ(DwmGetWindowAttribute(h(w), DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame), S_OK);
  EXPECT_EQ((std::vector<LONG>{frame.left, frame.top, frame.right, frame.bottom}),
            (std::vector<LONG>{-12, -12, 1932, 1092}))
      << "the window rectangle where no frame is set, unscaled for an unaware thread";
  RECT window{};
  GetWindowRect(h(w), &window);
  // Unlike the frame bounds, this rectangle is scaled for the thread: -12 * 96 / 144 = -8.
  EXPECT_EQ(window.left, -8);

  win32sim::WindowDesc state;
  // Differs from the window rectangle, so a right edge of 1920 instead of 1932 shows which one was
  // used.
  state.frame = win32sim::Rect{0, 0, 1920, 1080};
  state.cloaked = DWM_CLOAKED_SHELL;
  win32sim::updateWindowState(w, state);
  DWORD cloaked = 0;
  ASSERT_EQ(DwmGetWindowAttribute(h(w), DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame), S_OK);
  EXPECT_EQ(frame.right, 1920);
  ASSERT_EQ(DwmGetWindowAttribute(h(w), DWMWA_CLOAKED, &cloaked, sizeof cloaked), S_OK);
  EXPECT_EQ(cloaked, DWORD(DWM_CLOAKED_SHELL));

  // The buffer size must fit the attribute: a RECT has 16 bytes, the cloak value is a DWORD of 4.
  EXPECT_EQ(DwmGetWindowAttribute(h(w), DWMWA_CLOAKED, &frame, sizeof frame), E_INVALIDARG);
  EXPECT_EQ(DwmGetWindowAttribute(h(w), 2, &cloaked, sizeof cloaked), E_INVALIDARG);
  // The rule names the window by its handle in decimal. The Win32 error comes back converted to an
  // HRESULT, as this function reports no other way.
  win32sim::failNext("DwmGetWindowAttribute", 1, 0, std::to_string(w), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DwmGetWindowAttribute(h(w), DWMWA_CLOAKED, &cloaked, sizeof cloaked),
            HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  win32sim::destroyForeignWindow(w);
  EXPECT_EQ(DwmGetWindowAttribute(h(w), DWMWA_CLOAKED, &cloaked, sizeof cloaked), E_HANDLE);
}

TEST_F(Sim, MonitorFromWindowTakesTheLargestShareAndTheRestoredRectangleWhileMinimized) {
  win32sim::MonitorDesc left, right;
  left.rect = {-1920, 0, 0, 1080};
  left.dpi = 144;
  right.rect = {0, 0, 1920, 1080};
  right.primary = true;
  win32sim::setMonitors({left, right});
  auto monitors = win32sim::listMonitors();
  const uintptr_t primary = monitors[0].handle, other = monitors[1].handle;

  // 900 of the 1200 columns lie on the left monitor and 300 on the primary one.
  uintptr_t w = foreign({-900, 100, 300, 500});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(MonitorFromWindow(h(w), MONITOR_DEFAULTTONULL)), other);
  win32sim::WindowDesc state;
  // A minimized window is parked far outside the monitors, so its restored rectangle has to
  // decide. Once minimized is false again, the same parked rectangle counts and lies on no
  // monitor.
  state.rect = win32sim::Rect{-32000, -32000, -31840, -31976};
  state.minimized = true;
  state.restored = win32sim::Rect{100, 100, 500, 500};
  win32sim::updateWindowState(w, state);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(MonitorFromWindow(h(w), MONITOR_DEFAULTTONULL)), primary);
  state.minimized = false;
  win32sim::updateWindowState(w, state);
  EXPECT_EQ(MonitorFromWindow(h(w), MONITOR_DEFAULTTONULL), nullptr) << "off every monitor";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(MonitorFromWindow(h(w), MONITOR_DEFAULTTONEAREST)), other);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(MonitorFromWindow(h(w), MONITOR_DEFAULTTOPRIMARY)),
            primary);

  UINT x = 0, y = 0;
  win32sim::setDpi({120, -4, win32sim::DpiCall::V2});
  ASSERT_EQ(GetDpiForMonitor(reinterpret_cast<HMONITOR>(other), MDT_EFFECTIVE_DPI, &x, &y), S_OK);
  EXPECT_EQ(x, 144u);
  ASSERT_EQ(GetDpiForMonitor(reinterpret_cast<HMONITOR>(primary), MDT_EFFECTIVE_DPI, &x, &y), S_OK);
  EXPECT_EQ(x, 120u) << "a monitor without its own DPI has the desktop's";
  // The same monitor read 144 for the awareness set before, so the answer depends on the thread as
  // well as on the monitor.
  win32sim::setDpi({120, -1, win32sim::DpiCall::V2});
  ASSERT_EQ(GetDpiForMonitor(reinterpret_cast<HMONITOR>(other), MDT_EFFECTIVE_DPI, &x, &y), S_OK);
  EXPECT_EQ(x, 96u) << "an unaware thread sees 96";
  EXPECT_EQ(GetDpiForMonitor(reinterpret_cast<HMONITOR>(w), MDT_EFFECTIVE_DPI, &x, &y),
            E_INVALIDARG);
}

TEST_F(Sim, DestroyOnCallRemovesTheWindowBeforeTheMatchingCallIsAnswered) {
  uintptr_t a = foreign({0, 0, 10, 10});
  uintptr_t b = foreign({0, 0, 10, 10});
  // Armed to remove b when GetWindowRect is called for a, after letting one such call pass. The
  // call for b does not count, the first for a is let through, and the second removes b yet still
  // succeeds, as a is untouched.
  win32sim::destroyOnCall("GetWindowRect", b, 1, std::to_string(a));
  RECT r;
  EXPECT_TRUE(GetWindowRect(h(b), &r)) << "other windows' calls do not count";
  EXPECT_TRUE(GetWindowRect(h(a), &r)) << "skipped";
  EXPECT_TRUE(IsWindow(h(b)));
  EXPECT_TRUE(GetWindowRect(h(a), &r));
  EXPECT_FALSE(IsWindow(h(b)));
  EXPECT_TRUE(GetWindowRect(h(a), &r)) << "a rule acts once";

  // Now the window removed is the one asked about, and no call is skipped.
  win32sim::destroyOnCall("GetWindowRect", a, 0, std::to_string(a));
  EXPECT_FALSE(GetWindowRect(h(a), &r)) << "the call itself sees the window gone";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
