// Window classes, creation and destruction, z-order, hit testing, activation.
#include <functional>
#include <thread>

#include "sim-fixture.h"

using namespace simtest;

namespace {

// Drives the simulated window calls through their Win32 entry points, and uses win32sim control
// calls to set up monitors and foreign windows and to read counts. Tests of creation and
// destruction compare the messages that a window procedure stored in seen, read under seenMutex,
// with an exact list. Inside a test the order of steps matters: z-order, activation and handle
// reuse build on the state left by the step before. The last error is read right after the call
// that failed, before another call can replace it.
TEST_F(Sim, ClassRegistrationFollowsInstanceAndName) {
  ASSERT_NE(registerClass(), 0);
  EXPECT_EQ(registerClass(), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(registerClass(L"SIM_TEST_CLS"), 0) << "class names compare without case";

  // This registration uses the addon's module handle and is removed again at once, so that only
  // the fixture's own registration is left for the window created below.
  WNDCLASSEXW other{};
  other.cbSize = sizeof(other);
  other.lpfnWndProc = RecordingProc;
  other.hInstance = reinterpret_cast<HINSTANCE>(win32sim::moduleHandles().addon);
  other.lpszClassName = kClass;
  EXPECT_NE(RegisterClassExW(&other), 0) << "same name under another instance";
  EXPECT_TRUE(UnregisterClassW(kClass, other.hInstance));

  HWND w = createWindow();
  ASSERT_NE(w, nullptr);
  // A live window keeps its class registered, so the order is refuse, destroy, unregister. The
  // second unregister then finds no class, which gives a different error from the one for a class
  // still in use.
  EXPECT_FALSE(UnregisterClassW(kClass, instance));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(UnregisterClassW(kClass, instance));
  EXPECT_FALSE(UnregisterClassW(kClass, instance));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(Sim, RegisterClassChecksRecordSize) {
  WNDCLASSEXW wc{};
  // Eight bytes short of the real structure. The procedure and the name are filled in, so the size
  // is what the error is about.
  wc.cbSize = sizeof(wc) - 8;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = kClass;
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(Sim, CreateNeedsTheClassUnderTheSameInstance) {
  registerClass();
  // The class was registered under the fixture's instance. Lookup goes by instance and name
  // together, so the addon's handle finds nothing although the name matches.
  HWND w = CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           reinterpret_cast<HINSTANCE>(win32sim::moduleHandles().addon), nullptr);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(Sim, CreationSendsMinMaxInfoBeforeNcCreateThenCreate) {
  registerClass();
  // The address of param serves as a recognizable value for lpCreateParams; what the integer holds
  // plays no part in the checks.
  int param = 0;
  HWND w = createWindow({0, 0, 10, 10}, 0, WS_POPUP, &param);
  ASSERT_NE(w, nullptr);
  std::vector<UINT> expected{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE};
  EXPECT_EQ(seenMessages(w), expected);
  // Index 0 is WM_GETMINMAXINFO and index 2 is WM_CREATE, as the list compared above shows. User
  // data that is 0 in the first and the pointer in the last was stored between the two, while
  // WM_NCCREATE was handled.
  std::lock_guard<std::mutex> lk(seenMutex);
  EXPECT_EQ(seen[0].userData, 0) << "no user data before WM_NCCREATE";
  EXPECT_EQ(seen[2].userData, reinterpret_cast<LONG_PTR>(&param))
      << "lpCreateParams reached WM_NCCREATE";
}

// Rectangles that span the whole LONG range: sizes and far edges saturate
// instead of overflowing 32 bits.
POINT maxSizeSeen{};
// Copies the offered maximized size before default processing runs, so maxSizeSeen holds the
// values that came with the message and not what DefWindowProcW leaves in the structure.
LRESULT CALLBACK MinMaxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_GETMINMAXINFO) maxSizeSeen = reinterpret_cast<MINMAXINFO*>(lp)->ptMaxSize;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST_F(Sim, CoordinatesSaturateAtTheEndsOfTheLongRange) {
  constexpr LONG kMin = INT32_MIN, kMax = INT32_MAX;
  // From INT32_MIN to INT32_MAX the monitor is 4294967295 wide, which does not fit in a LONG; a
  // subtraction that wraps at 32 bits would give -1 as its width.
  win32sim::MonitorDesc wide;
  wide.rect = {kMin, kMin, kMax, kMax};
  win32sim::setMonitors({wide});
  registerClass(kClass, MinMaxProc);

  // Left kMax - 10 plus width 100 would pass the end of the range by 90, and top kMax - 20 plus
  // height 100 by 80. Both far edges have to stop at kMax while the left edge keeps its value.
  HWND far = CreateWindowExW(0, kClass, L"", WS_POPUP, kMax - 10, kMax - 20, 100, 100, nullptr,
                             nullptr, instance, nullptr);
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(maxSizeSeen.x, kMax) << "the primary monitor's width, saturated";
  EXPECT_EQ(maxSizeSeen.y, kMax);
  RECT r;
  ASSERT_TRUE(GetWindowRect(far, &r));
  EXPECT_EQ(r.left, kMax - 10);
  EXPECT_EQ(r.right, kMax);
  EXPECT_EQ(r.bottom, kMax);

  HWND whole = createWindow({0, 0, 10, 10});
  // Here the sum fits: kMin + kMax is -1, so the far edge must come out exact and not clamped.
  ASSERT_TRUE(SetWindowPos(whole, nullptr, kMin, kMin, kMax, kMax, SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_TRUE(GetWindowRect(whole, &r));
  EXPECT_EQ(r.right, -1);
  win32sim::WindowDesc span;
  // Given as edges, this rectangle has a size beyond the range of LONG. GetClientRect reports
  // sizes counted from 0, so right and bottom have to stop at kMax.
  span.rect = win32sim::Rect{kMin, kMin, kMax, kMax};
  HWND foreign = reinterpret_cast<HWND>(win32sim::createForeignWindow(span));
  ASSERT_TRUE(GetClientRect(foreign, &r));
  EXPECT_EQ(r.right, kMax);
  EXPECT_EQ(r.bottom, kMax);
  // Moving keeps the size, which is larger than LONG: the far edge saturates.
  ASSERT_TRUE(SetWindowPos(foreign, nullptr, kMin + 5, kMin, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_TRUE(GetWindowRect(foreign, &r));
  // At its true size the right edge would be kMin + 5 + 4294967295, which is kMax + 5, so it is
  // clamped while the left edge moves by the full 5.
  EXPECT_EQ(r.left, kMin + 5);
  EXPECT_EQ(r.right, kMax);
}

TEST_F(Sim, CreationFailsOnNcCreateFalseOrCreateMinusOne) {
  // One case forces the result of msg and lists all the messages that the failed window gets, down
  // to its last one.
  struct Case {
    UINT msg;
    LRESULT result;
    std::vector<UINT> messages;
  };
  // A false WM_NCCREATE stops creation before WM_CREATE, so WM_NCDESTROY alone follows. A
  // WM_CREATE result of -1 comes one stage later, and WM_DESTROY is sent as well.
  const Case cases[] = {
      {WM_NCCREATE, FALSE, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCDESTROY}},
      {WM_CREATE, -1, {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  registerClass();
  for (const auto& c : cases) {
    {
      // seen collects over the whole test, so each case starts by emptying it. The inner block
      // gives seenMutex back before createWindow, because a window procedure that takes the same
      // mutex on this thread would deadlock.
      std::lock_guard<std::mutex> lk(seenMutex);
      seen.clear();
    }
    overrideMsg = c.msg;
    overrideResult = c.result;
    EXPECT_EQ(createWindow(), nullptr) << "message " << c.msg;
    // Called without a handle, because the failed creation returned none to filter by.
    EXPECT_EQ(seenMessages(), c.messages) << "message " << c.msg;
    EXPECT_EQ(win32sim::counts().windows, 0u);
    EXPECT_EQ(win32sim::listClasses().at(0).windows, 0) << "class count back after failure";
  }
}

// Records the two destroy messages and stores the answer of IsWindow in the wParam place of the
// record, instead of the real wParam. The lock ends with the if block, so it is not held while
// DefWindowProcW runs.
LRESULT CALLBACK ProbeValidityProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY || msg == WM_NCDESTROY) {
    std::lock_guard<std::mutex> lk(seenMutex);
    seen.push_back({hwnd, msg, WPARAM(IsWindow(hwnd)), 0, 0});
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST_F(Sim, DestroySendsDestroyThenNcDestroyWithTheHandleStillValid) {
  registerClass(kClass, ProbeValidityProc);
  HWND w = createWindow();
  // Timer 7 belongs to the window and is not killed before the destroy, so the empty timer list
  // and the failing KillTimer below show that destruction removed it.
  ASSERT_TRUE(SetTimer(w, 7, 100, nullptr));
  ASSERT_TRUE(DestroyWindow(w));
  {
    std::lock_guard<std::mutex> lk(seenMutex);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, UINT(WM_DESTROY));
    EXPECT_EQ(seen[1].msg, UINT(WM_NCDESTROY));
    // wParam is the IsWindow answer taken inside the procedure, so both messages have to find a
    // valid handle; it stops being valid by the time DestroyWindow has returned.
    EXPECT_EQ(seen[0].wParam, WPARAM(TRUE));
    EXPECT_EQ(seen[1].wParam, WPARAM(TRUE));
  }
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(win32sim::listTimers().empty()) << "the window's timers go with it";
  EXPECT_FALSE(KillTimer(w, 7));
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Sim, DestroyFromAnotherThreadIsRefused) {
  registerClass();
  HWND w = createWindow();
  // Both variables start with values that the checks below reject, so a thread that did not write
  // them would make the test fail.
  BOOL result = TRUE;
  DWORD error = 0;
  std::thread t([&] {
    result = DestroyWindow(w);
    // The last error is kept per thread, so it has to be read inside the lambda; after the join
    // this thread would see only its own value.
    error = GetLastError();
  });
  t.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(Sim, CloseByDefaultProcessingDestroys) {
  registerClass();
  HWND w = createWindow();
  // SendMessageW returns after the message was processed, so the window has to be gone on the next
  // line without a message loop in between.
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(Sim, WindowsOfAnEndedThreadAreRemoved) {
  registerClass();
  // The thread ends without destroying its window. The simulator then has to remove the window,
  // count it as lost at thread exit and drop the thread's message queue.
  std::thread t([&] { createWindow(); });
  t.join();
  auto c = win32sim::counts();
  EXPECT_EQ(c.windows, 0u);
  EXPECT_EQ(c.windowsLostAtThreadExit, 1u);
  EXPECT_EQ(c.queues, 0u);
}

TEST_F(Sim, HandlesAreNeverReused) {
  registerClass();
  HWND a = createWindow();
  DestroyWindow(a);
  // The first handle has been given up at this point, which is when a simulator that recycled
  // whole handles would hand out the same value again.
  HWND b = createWindow();
  EXPECT_NE(a, b);
  EXPECT_FALSE(IsWindow(a));
}

TEST_F(Sim, HitTestTakesTopmostBandThenZOrder) {
  // Later windows go on top of their band; the topmost band stays above.
  registerClass();
  // From bottom to top the shown windows end up as normal, transparent, empty and foreign, with
  // topmost above them all, since creation order decides the place inside a band.
  HWND topmost = createWindow({0, 0, 50, 50}, WS_EX_TOPMOST);
  HWND normal = createWindow({0, 0, 100, 100});
  HWND transparent = createWindow({60, 60, 100, 100}, WS_EX_TRANSPARENT);
  HWND hidden = createWindow({80, 0, 100, 20});
  HWND empty = createWindow({0, 0, 0, 0});
  // hidden is not in this list and stays invisible. empty is shown, but with no size it covers no
  // point.
  for (HWND w : {topmost, normal, transparent, empty}) ShowWindow(w, SW_SHOWNA);
  win32sim::WindowDesc desc;
  desc.rect = win32sim::Rect{0, 0, 200, 200};
  uintptr_t foreign = win32sim::createForeignWindow(desc);

  struct Case {
    POINT pt;
    uintptr_t expected;
  };
  const Case cases[] = {
      {{10, 10}, hv(topmost)},  // topmost beats the normal window created later
      {{70, 10}, foreign},      // the foreign window was created last, on top of normal
      {{70, 70}, foreign},     {{150, 150}, foreign}, {{200, 10}, 0},  // right edge is exclusive
      {{-1, 10}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hv(WindowFromPoint(c.pt)), c.expected) << c.pt.x << "," << c.pt.y;

  // Raise normal to the top of its band: above foreign, still below topmost.
  SetWindowPos(normal, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The point 70,10 lies in normal and foreign but outside topmost, and 150,150 lies in foreign
  // alone, so each point tests a different pair of neighbors.
  EXPECT_EQ(hv(WindowFromPoint({70, 10})), hv(normal));
  EXPECT_EQ(hv(WindowFromPoint({10, 10})), hv(topmost));
  EXPECT_EQ(hv(WindowFromPoint({150, 150})), foreign);
  // Transparent windows still take the point; hidden ones do not.
  SetWindowPos(transparent, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(hv(WindowFromPoint({70, 70})), hv(transparent));
  EXPECT_EQ(hv(WindowFromPoint({90, 10})), hv(normal)) << "hidden window skipped";
  (void)hidden;
  // HWND_TOPMOST over the topmost band; HWND_BOTTOM leaves the band.
  SetWindowPos(normal, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Both windows are in the topmost band now and both cover 10,10, so the one moved there last has
  // to win.
  EXPECT_EQ(hv(WindowFromPoint({10, 10})), hv(normal));
  EXPECT_TRUE(GetWindowLongPtrW(normal, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(normal, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // HWND_BOTTOM puts normal below foreign too: topmost wins again at 10,10, foreign at 70,10, and
  // the style bit is cleared together with the move.
  EXPECT_EQ(hv(WindowFromPoint({10, 10})), hv(topmost));
  EXPECT_EQ(hv(WindowFromPoint({70, 10})), foreign);
  EXPECT_FALSE(GetWindowLongPtrW(normal, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(Sim, SetWindowPosMovesSizesAndShows) {
  registerClass();
  HWND w = createWindow({0, 0, 0, 0});
  EXPECT_EQ(hv(WindowFromPoint({5, 5})), 0u) << "a window of no size takes no point";
  // One call changes place, size, band and visibility. Left -1920 plus width 1920 gives a right
  // edge of 0, so the window lies wholly at negative x, and a point such as -5,5 has to find it.
  ASSERT_TRUE(SetWindowPos(w, HWND_TOPMOST, -1920, 0, 1920, 1080, SWP_SHOWWINDOW));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, -1920);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, 1080);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(hv(WindowFromPoint({-5, 5})), hv(w));
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(SetWindowPos(reinterpret_cast<HWND>(12345), HWND_TOP, 0, 0, 1, 1, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Sim, ActivationFollowsShowAndSetWindowPos) {
  registerClass();
  HWND a = createWindow();
  HWND b = createWindow();
  // active is the window that has to be active once act has run, with nullptr for none.
  struct Step {
    const char* what;
    std::function<void()> act;
    HWND active;
  };
  // The steps share a and b and build on each other, so their order is part of the test. The
  // SWP_NOACTIVATE step needs a active from the step before it, and the SetWindowPos step on a
  // hidden window needs b hidden by the step before it.
  const Step steps[] = {
      {"SW_SHOWNA does not activate", [&] { ShowWindow(a, SW_SHOWNA); }, nullptr},
      {"SW_SHOW activates", [&] { ShowWindow(a, SW_SHOW); }, a},
      {"SWP_NOACTIVATE keeps",
       [&] { SetWindowPos(b, HWND_TOP, 0, 0, 5, 5, SWP_SHOWWINDOW | SWP_NOACTIVATE); }, a},
      {"SetWindowPos activates a shown window",
       [&] { SetWindowPos(b, HWND_TOP, 0, 0, 5, 5, SWP_SHOWWINDOW); }, b},
      {"hiding the active window", [&] { ShowWindow(b, SW_HIDE); }, nullptr},
      {"SetWindowPos on a hidden window does not",
       [&] { SetWindowPos(b, HWND_TOP, 0, 0, 5, 5, 0); }, nullptr},
      {"show again", [&] { ShowWindow(a, SW_SHOW); }, a},
      {"destroying the active window", [&] { DestroyWindow(a); }, nullptr},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(win32sim::activeWindow(), hv(s.active)) << s.what;
  }
}

TEST_F(Sim, ForeignWindowStateReachesTheQueries) {
  win32sim::WindowDesc desc;
  desc.pid = 4321;
  desc.rect = win32sim::Rect{-8, -8, 1928, 1048};
  desc.maximized = true;
  HWND w = reinterpret_cast<HWND>(win32sim::createForeignWindow(desc));
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(w, &pid), 0u);
  EXPECT_EQ(pid, 4321u);
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_FALSE(IsIconic(w));
  EXPECT_TRUE(IsWindowVisible(w));
  // The window was visible although desc left that field unset. This second description turns
  // visibility off and sets minimized in a single update.
  win32sim::WindowDesc change;
  change.minimized = true;
  change.visible = false;
  ASSERT_TRUE(win32sim::updateWindowState(hv(w), change));
  EXPECT_TRUE(IsIconic(w));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(DestroyWindow(w)) << "another process's window";

  // This value names no window. pid and r hold known numbers beforehand, so the checks can see
  // that a failed query leaves its output alone.
  HWND none = reinterpret_cast<HWND>(uintptr_t(-1));
  pid = 77;
  EXPECT_EQ(GetWindowThreadProcessId(none, &pid), 0u);
  EXPECT_EQ(pid, 77u) << "no output for an invalid window";
  RECT r{1, 2, 3, 4};
  EXPECT_FALSE(GetWindowRect(none, &r));
  EXPECT_EQ(r.left, 1);
  EXPECT_FALSE(IsWindowVisible(none));

  win32sim::reset();
  EXPECT_FALSE(IsWindow(w)) << "reset removes test windows";
}

// Answers WM_USER with 99, where default processing gives 0, so the result of SendMessageW tells
// which procedure ran.
LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER) return 99;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST_F(Sim, WindowLongsReturnThePreviousValue) {
  registerClass();
  int param = 0;
  HWND w = createWindow({0, 0, 10, 10}, 0, WS_POPUP, &param);
  // The creation parameter was stored as user data while the window was made, so the first
  // exchange returns the address of param and not 0.
  EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, 42), reinterpret_cast<LONG_PTR>(&param));
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 42);
  // 0 can also be a stored value, so for a bad index it is the last error that tells a failure
  // from a success.
  EXPECT_EQ(GetWindowLongPtrW(w, 12345), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 0);
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc));
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 99) << "messages go to the new procedure";
}

}  // namespace

namespace {

// Makes a handle from a bit pattern without looking at it. On a 64-bit build all 64 bits reach the
// call, which the forms with upper bits set need.
HWND handleFrom(uint64_t value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }

// user32's handle forms: the low 32 bits, and a uniqueness count of 0 or
// 0xFFFF for "the window in this slot"; a slot used again gets a new count.
TEST_F(Sim, WindowHandlesHaveASlotAndAUniquenessCountAndShortFormsNameTheSlot) {
  registerClass();
  HWND w = createWindow();
  ASSERT_NE(w, nullptr);
  const uint64_t full = reinterpret_cast<uintptr_t>(w);
  // The low 16 bits are the slot and the bits above them the uniqueness count. A handle 0x00030006
  // would be slot 6 with count 3, and 6 % 4 gives the 2 that is required below.
  const uint64_t slot = full & 0xFFFF;
  ASSERT_NE(full >> 16, 0u) << "a full handle has a uniqueness count";
  EXPECT_EQ(full >> 32, 0u);
  EXPECT_EQ(slot % 4, 2u) << "no handle of another kind shares a window's slot pattern";
  struct Form {
    const char* name;
    uint64_t value;
    bool names;
  };
  // Adding 0x20000 raises the count by 2 and leaves the slot alone, so that form has the right
  // slot and the wrong count. HWND_NOTOPMOST, -2, has the count 0xFFFF but the slot 0xFFFE, where
  // there is no window.
  const Form forms[] = {
      {"full", full, true},
      {"slot alone", slot, true},
      {"uniqueness 0xFFFF", 0xFFFF0000u | slot, true},
      {"sign-extended 0xFFFF", 0xFFFFFFFFFFFF0000ull | slot, true},
      {"other upper 32 bits", (0x12345678ull << 32) | full, true},
      {"wrong uniqueness", full + 0x20000, false},
      {"HWND_NOTOPMOST", static_cast<uint64_t>(-2), false},
  };
  for (const Form& form : forms) {
    DWORD pid = 0;
    EXPECT_EQ(IsWindow(handleFrom(form.value)) != FALSE, form.names) << form.name;
    EXPECT_EQ(GetWindowThreadProcessId(handleFrom(form.value), &pid) != 0, form.names) << form.name;
    // GA_ROOT has to answer with the full handle, which shows that a short form is resolved to the
    // window and not just handed back.
    EXPECT_EQ(GetAncestor(handleFrom(form.value), GA_ROOT), form.names ? w : nullptr)
        << form.name << ": the window's own handle";
  }
  EXPECT_EQ(GetAncestor(w, GA_PARENT), GetDesktopWindow());

  ASSERT_TRUE(DestroyWindow(w));
  // If slot 6 with count 3 was just freed, this handle would be 0x00040006: the same slot with the
  // count one higher, so the old full value no longer matches.
  HWND next = createWindow();
  ASSERT_NE(next, nullptr);
  const uint64_t again = reinterpret_cast<uintptr_t>(next);
  EXPECT_EQ(again & 0xFFFF, slot) << "the freed slot is used again";
  EXPECT_EQ(again >> 16, (full >> 16) + 1) << "with the next uniqueness count";
  EXPECT_FALSE(IsWindow(w)) << "the old full handle names nothing";
  EXPECT_EQ(GetAncestor(handleFrom(slot), GA_ROOT), next)
      << "the short form names the slot's new window";
  EXPECT_TRUE(DestroyWindow(next));
}

}  // namespace
