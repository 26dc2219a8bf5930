// Message queues: retrieval order, timers on the virtual clock, quit, failure,
// cross-thread sends, and waitIdle.
#include <atomic>
#include <thread>

#include "sim-fixture.h"

using namespace simtest;

namespace {

// Takes the messages of the whole calling thread, not just those of the window passed in. Each one
// is dispatched because a WM_PAINT keeps coming until it is validated, which would keep the loop
// from ending. PeekMessageW returns TRUE for WM_QUIT too, so that needs its own way out.
std::vector<UINT> drain(HWND) {
  std::vector<UINT> out;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    out.push_back(m.message);
    DispatchMessageW(&m);
    if (m.message == WM_QUIT) break;
  }
  return out;
}

TEST_F(Sim, RetrievalOrderIsPostedQuitPaintTimer) {
  registerClass();
  HWND w = createWindow();
  // The paint and the timer are made ready before anything is posted, so the order in which they
  // come out is due to their kind and not to their age.
  ShowWindow(w, SW_SHOW);  // invalidates
  SetTimer(w, 1, 100, nullptr);
  win32sim::advanceTime(100);
  PostMessageW(w, WM_USER, 0, 0);
  PostMessageW(w, WM_USER + 1, 0, 0);

  MSG m;
  std::vector<UINT> order;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
    order.push_back(m.message);
    DispatchMessageW(&m);  // WM_PAINT is validated by default processing
  }
  std::vector<UINT> expected{WM_USER, WM_USER + 1, WM_PAINT, WM_TIMER};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) << "nothing left once painted";

  PostMessageW(w, WM_USER, 0, 0);
  PostQuitMessage(3);
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE);
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, UINT(WM_USER));
  // GetMessageW returns FALSE for WM_QUIT alone, which is what ends a message loop. The exit code
  // given to PostQuitMessage arrives in wParam.
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE) << "WM_QUIT before paint";
  EXPECT_EQ(m.message, UINT(WM_QUIT));
  EXPECT_EQ(m.wParam, WPARAM(3));
}

TEST_F(Sim, PaintOnlyForVisibleInvalidatedWindows) {
  registerClass();
  HWND w = createWindow();
  // The window is still hidden, so invalidating it must not produce a message.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) << "hidden windows never paint";
  ShowWindow(w, SW_SHOWNA);
  EXPECT_EQ(drain(w), std::vector<UINT>{WM_PAINT});
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE);
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE);
  EXPECT_EQ(drain(w), std::vector<UINT>{WM_PAINT}) << "invalidations merge into one paint";
}

TEST_F(Sim, PaintWithoutValidationRepeats) {
  registerClass();
  overrideMsg = WM_PAINT;  // the procedure handles WM_PAINT without validating
  HWND w = createWindow();
  ShowWindow(w, SW_SHOWNA);
  MSG m;
  // PM_REMOVE does not take a WM_PAINT away for good: the message is made anew as long as part of
  // the window is invalid.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_PAINT));
    DispatchMessageW(&m);
  }
}

TEST_F(Sim, TimersFireOnlyAsTheClockAdvancesAndCoalesce) {
  registerClass();
  HWND w = createWindow();
  ASSERT_EQ(SetTimer(w, 1001, 100, nullptr), UINT_PTR(1001));
  struct Step {
    uint64_t advance;
    size_t ticks;
  };
  // Due at 100, 200, ...: one WM_TIMER per retrieval however many periods passed.
  const Step steps[] = {{0, 0}, {99, 0}, {1, 1}, {350, 1}, {49, 0}, {1, 1}, {100, 1}};
  for (const auto& s : steps) {
    win32sim::advanceTime(s.advance);
    auto got = drain(w);
    EXPECT_EQ(got.size(), s.ticks) << "after advancing " << s.advance;
    for (UINT msg : got) EXPECT_EQ(msg, UINT(WM_TIMER));
  }
  // The first call removes the timer and the second finds none, so it returns FALSE.
  ASSERT_TRUE(KillTimer(w, 1001));
  win32sim::advanceTime(1000);
  EXPECT_TRUE(drain(w).empty());
  EXPECT_FALSE(KillTimer(w, 1001));
}

TEST_F(Sim, TimerMessageCarriesItsIdToTheProcedure) {
  registerClass();
  HWND w = createWindow();
  SetTimer(w, 1001, 100, nullptr);
  SetTimer(w, 1001, 300, nullptr);  // same id: replaced
  // Setting the same id on the same window again changes the existing timer, so there is one entry
  // and not two.
  EXPECT_EQ(win32sim::listTimers().size(), 1u);
  win32sim::advanceTime(300);
  drain(w);
  // The window procedure fills seen under this mutex while drain() dispatches, so the tick has
  // been recorded by now.
  std::lock_guard<std::mutex> lk(seenMutex);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().msg, UINT(WM_TIMER));
  EXPECT_EQ(seen.back().wParam, WPARAM(1001));
}

TEST_F(Sim, InjectedFailureMakesGetMessageReturnMinusOne) {
  registerClass();
  HWND w = createWindow();
  PostMessageW(w, WM_USER, 0, 0);
  // The posted message stays in the queue through the failed call, and so the call after it
  // returns TRUE.
  win32sim::failNext("GetMessageW", 1, 0, std::nullopt, ERROR_INVALID_PARAMETER);
  MSG m;
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE) << "only the next call fails";
  auto log = win32sim::callLog("GetMessageW", false);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].failed);
  EXPECT_FALSE(log[1].failed);
}

TEST_F(Sim, FailureRulesSkipAndMatch) {
  registerClass(L"a_cls");
  registerClass(L"b_cls");
  // After the function name come how many calls fail, how many matching calls are let through
  // first, the text to match and the error. The a_cls window does not use up the skip. The first
  // b_cls window does, the second fails and the third succeeds.
  win32sim::failNext("CreateWindowExW", 1, 1, std::string("b_cls"), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_NE(createWindow({0, 0, 1, 1}, 0, WS_POPUP, nullptr, L"a_cls"), nullptr) << "not matched";
  EXPECT_NE(createWindow({0, 0, 1, 1}, 0, WS_POPUP, nullptr, L"b_cls"), nullptr) << "skipped";
  EXPECT_EQ(createWindow({0, 0, 1, 1}, 0, WS_POPUP, nullptr, L"b_cls"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_NE(createWindow({0, 0, 1, 1}, 0, WS_POPUP, nullptr, L"b_cls"), nullptr) << "count used up";
}

// A GUI thread with one window, running a plain message loop.
struct LoopThread {
  // Null until the thread has created its window and stored its own pointer there. It is atomic
  // because other threads read it to post and send.
  std::atomic<HWND> window{nullptr};
  std::atomic<int> handled{0};
  std::thread thread;

  // Returns the id of the thread it runs on for WM_USER, so a sender can tell where its message
  // was handled. Other messages do not touch the object, which matters because creation sends some
  // before the pointer is stored.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER) {
      auto* self = reinterpret_cast<LoopThread*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      ++self->handled;
      return LRESULT(GetCurrentThreadId());
    }
    // Ends the loop in start(): GetMessageW then returns 0.
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  void start(HINSTANCE instance) {
    thread = std::thread([this, instance] {
      HWND w = CreateWindowExW(0, L"loop_cls", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               instance, nullptr);
      // Stored before window is published: a WM_USER that arrived earlier would find a null
      // pointer in Proc.
      SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      window = w;
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
      DestroyWindow(w);
    });
  }
};

TEST_F(Sim, WaitIdleWaitsForEveryLoopToRunDry) {
  // The class has to exist before start(), as the thread creates its window from it straight away.
  registerClass(L"loop_cls", LoopThread::Proc);
  LoopThread loop;
  loop.start(instance);
  ASSERT_NE(win32sim::waitForWindow("loop_cls", false, 5000), 0u);
  // The window can be found before the thread has stored it in loop.window. Once the thread is
  // idle in its loop, the store has been made and the posts below have a valid target.
  ASSERT_TRUE(win32sim::waitIdle(5000));
  for (int i = 0; i < 50; ++i) PostMessageW(loop.window, WM_USER, 0, 0);
  ASSERT_TRUE(win32sim::waitIdle(5000));
  EXPECT_EQ(loop.handled.load(), 50) << "idle only after the queue was emptied";

  // Sent from another thread: runs on the window's thread, the sender waits.
  LRESULT tid = SendMessageW(loop.window, WM_USER, 0, 0);
  // No wait is needed before this check, because SendMessageW returns only after Proc has handled
  // the message.
  EXPECT_EQ(loop.handled.load(), 51);
  EXPECT_NE(DWORD(tid), GetCurrentThreadId());
  EXPECT_EQ(DWORD(tid), GetWindowThreadProcessId(loop.window, nullptr));

  // Default processing of WM_CLOSE destroys the window, WM_DESTROY posts the quit message and the
  // loop ends, so the join below can return.
  PostMessageW(loop.window, WM_CLOSE, 0, 0);
  loop.thread.join();
  EXPECT_TRUE(win32sim::waitForNoQueues(5000));
  EXPECT_EQ(win32sim::counts().windows, 0u);
}

TEST_F(Sim, WaitIdleTimesOutWhileAQueueOwnerIsBusy) {
  registerClass(L"loop_cls", LoopThread::Proc);
  std::atomic<bool> release{false};
  std::thread busy([&] {
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // owns a queue from here on
    while (!release) std::this_thread::yield();
  });
  while (win32sim::counts().queues == 0) std::this_thread::yield();
  // The other thread owns a queue but never comes back to take messages, so it does not count as
  // idle even though its queue is empty.
  EXPECT_FALSE(win32sim::waitIdle(50));
  release = true;
  busy.join();
  EXPECT_TRUE(win32sim::waitIdle(5000)) << "the queue went with its thread";
}

TEST_F(Sim, InputGoesToTheWindowUnderTheCursorWithSetCursorFirst) {
  registerClass();
  HWND w = createWindow({100, 100, 200, 200});
  ShowWindow(w, SW_SHOW);
  drain(w);
  {
    std::lock_guard<std::mutex> lk(seenMutex);
    // Drops what creating and showing the window recorded, so that the indexes used below count
    // from the first input.
    seen.clear();
  }
  win32sim::mouseMove(150, 160);
  // The window starts at (100, 100), so this move arrives as (51, 61). It replaces the first one,
  // which is why only one WM_MOUSEMOVE is expected.
  win32sim::mouseMove(151, 161);  // merged with the queued move
  win32sim::mouseButton("left", true);
  win32sim::mouseButton("left", false);
  win32sim::key(VK_ESCAPE, true);
  drain(w);
  std::vector<UINT> expected{WM_SETCURSOR, WM_MOUSEMOVE, WM_SETCURSOR, WM_LBUTTONDOWN,
                             WM_SETCURSOR, WM_LBUTTONUP, WM_KEYDOWN};
  EXPECT_EQ(seenMessages(w), expected);
  std::lock_guard<std::mutex> lk(seenMutex);
  EXPECT_EQ(seen[1].lParam, MAKELPARAM(51, 61)) << "client coordinates";
  // The low word says which part of the window was hit, the high word which mouse message is about
  // to follow.
  EXPECT_EQ(LOWORD(seen[0].lParam), HTCLIENT);
  EXPECT_EQ(HIWORD(seen[0].lParam), WM_MOUSEMOVE);
  EXPECT_EQ(seen[6].wParam, WPARAM(VK_ESCAPE));
}

TEST_F(Sim, InputOutsideModuleWindowsIsOnlyRecorded) {
  // This window does not belong to the code under test, so nothing is queued for it and the input
  // appears only in the log.
  win32sim::WindowDesc desc;
  desc.rect = win32sim::Rect{0, 0, 50, 50};
  uintptr_t foreign = win32sim::createForeignWindow(desc);
  win32sim::mouseMove(10, 10);
  win32sim::mouseButton("right", false);
  // Outside the 50 by 50 window, so the entry has no window at all.
  win32sim::mouseMove(500, 500);
  win32sim::key('A', true);
  auto log = win32sim::inputLog(true);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].hwnd, foreign);
  EXPECT_EQ(log[1].type, "buttonUp");
  EXPECT_EQ(log[1].button, "right");
  EXPECT_EQ(log[2].hwnd, 0u);
  EXPECT_EQ(log[3].vk, uint32_t('A'));
  // Reading the log with true above also emptied it.
  EXPECT_TRUE(win32sim::inputLog(false).empty());
}

TEST_F(Sim, HeldInputRoutingGoesByTheStackingShownWhenItWasHeld) {
  registerClass();
  win32sim::WindowDesc desc;
  desc.rect = win32sim::Rect{0, 0, 300, 300};
  uintptr_t foreign = win32sim::createForeignWindow(desc);
  // Empty for now, so the foreign window is the one under the cursor when routing is held.
  HWND w = createWindow({0, 0, 0, 0});
  ShowWindow(w, SW_SHOW);
  drain(w);
  win32sim::mouseMove(100, 100);
  win32sim::holdInputRouting(true);
  SetWindowPos(w, HWND_TOPMOST, 0, 0, 300, 300, SWP_SHOWWINDOW);
  EXPECT_EQ(hv(WindowFromPoint({100, 100})), hv(w)) << "the calls answer the present";
  // Called for its side effect: it discards the entry of the earlier move, leaving just the press
  // and the release to be counted.
  win32sim::inputLog(true);
  win32sim::mouseButton("left", true);
  win32sim::mouseButton("left", false);
  auto log = win32sim::inputLog(true);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].hwnd, foreign) << "input goes to the window shown there";
  EXPECT_EQ(log[1].hwnd, foreign);
  // From here input follows the present stacking, where w covers the point (100, 100), so the next
  // press is queued for w and not logged.
  win32sim::holdInputRouting(false);
  drain(w);
  {
    std::lock_guard<std::mutex> lk(seenMutex);
    seen.clear();
  }
  win32sim::mouseButton("left", true);
  drain(w);
  EXPECT_EQ(seenMessages(w), (std::vector<UINT>{WM_SETCURSOR, WM_LBUTTONDOWN}));
  EXPECT_TRUE(win32sim::inputLog(true).empty());
}

TEST_F(Sim, KeyboardFocusElsewhereTakesTheKeysWhileTheActiveWindowStays) {
  registerClass();
  HWND w = createWindow();
  ShowWindow(w, SW_SHOW);
  drain(w);
  win32sim::WindowDesc desc;
  desc.rect = win32sim::Rect{400, 0, 500, 100};
  uintptr_t foreign = win32sim::createForeignWindow(desc);
  ASSERT_TRUE(win32sim::setKeyboardFocus(foreign));
  // The foreground window and the window that gets the keys are separate here: only the latter has
  // moved to the foreign window.
  EXPECT_EQ(hv(GetForegroundWindow()), hv(w));
  EXPECT_EQ(win32sim::keyboardFocus(), foreign);
  win32sim::key(VK_ESCAPE, true);
  auto log = win32sim::inputLog(true);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].hwnd, foreign);
  EXPECT_FALSE(win32sim::setKeyboardFocus(0x7ffffff0)) << "no such window";
  // Zero names no window but gives the keys back to the active one, as the next check shows.
  ASSERT_TRUE(win32sim::setKeyboardFocus(0));
  EXPECT_EQ(win32sim::keyboardFocus(), hv(w));
  {
    std::lock_guard<std::mutex> lk(seenMutex);
    seen.clear();
  }
  win32sim::key(VK_ESCAPE, true);
  drain(w);
  EXPECT_EQ(seenMessages(w), (std::vector<UINT>{WM_KEYDOWN}));
}

TEST_F(Sim, TranslateMessagePostsCharForKeys) {
  registerClass();
  HWND w = createWindow();
  ShowWindow(w, SW_SHOW);
  drain(w);
  win32sim::key(VK_ESCAPE, true);
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  // The character is posted to the queue and not delivered directly, so the next PeekMessageW
  // finds it. For Escape it is the control character 0x1B.
  EXPECT_TRUE(TranslateMessage(&m));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_CHAR));
  EXPECT_EQ(m.wParam, WPARAM(0x1B));
}

TEST_F(Sim, KeyStateFollowsTheKeyMessagesTheThreadHasTaken) {
  registerClass();
  HWND w = createWindow();
  ShowWindow(w, SW_SHOW);
  drain(w);
  // Shift pressed and released around an arrow, all queued before the thread
  // looks: while the arrow is handled, Shift is still down.
  win32sim::key(VK_SHIFT, true);
  win32sim::key(VK_RIGHT, true);
  win32sim::key(VK_SHIFT, false);
  // The high bit means that the key is down. GetKeyState follows the messages this thread has
  // taken, not the keys themselves.
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0) << "nothing taken yet";
  std::vector<bool> shiftSeen;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    shiftSeen.push_back((GetKeyState(VK_SHIFT) & 0x8000) != 0);
  // One entry per message: Shift going down, the arrow while Shift is held, then Shift going up.
  EXPECT_EQ(shiftSeen, (std::vector<bool>{true, true, false}));
  // Another thread has its own state.
  win32sim::key(VK_SHIFT, true);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // Starts at -1, so reading 0 afterwards proves that the other thread stored its own state.
  SHORT elsewhere = -1;
  std::thread([&] { elsewhere = GetKeyState(VK_SHIFT); }).join();
  EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(Sim, AsyncKeyStateIsTheKeyboardsWhateverTheThreadHasTaken) {
  registerClass();
  HWND w = createWindow();
  ShowWindow(w, SW_SHOW);
  drain(w);
  win32sim::key(VK_MENU, true);
  // Nothing taken from the queue yet: GetKeyState does not see it, the
  // asynchronous state does, on any thread.
  EXPECT_EQ(GetKeyState(VK_MENU) & 0x8000, 0);
  EXPECT_NE(GetAsyncKeyState(VK_MENU) & 0x8000, 0);
  // Starts at 0, so the high bit can only come from the other thread's call.
  SHORT elsewhere = 0;
  std::thread([&] { elsewhere = GetAsyncKeyState(VK_MENU); }).join();
  EXPECT_NE(elsewhere & 0x8000, 0);
  win32sim::key(VK_MENU, false);
  EXPECT_EQ(GetAsyncKeyState(VK_MENU) & 0x8000, 0);
  // Key codes run from 0 to 255. A code just outside either end reads as not pressed.
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(256), 0);
  drain(w);
}

TEST_F(Sim, DpiChangedIsSentWithItsSuggestedRectangle) {
  UINT dpi = 0;
  RECT suggested = {};
  // A window procedure has to be a plain function pointer, so the lambda below cannot capture
  // anything. It reaches the test's local variables through these static pointers, which are valid
  // only while the test runs; the window is destroyed before then.
  static UINT* dpiSeen;
  static RECT* rectSeen;
  dpiSeen = &dpi;
  rectSeen = &suggested;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg != WM_DPICHANGED) return DefWindowProcW(hwnd, msg, wp, lp);
    *dpiSeen = LOWORD(wp);
    *rectSeen = *reinterpret_cast<const RECT*>(lp);
    return 0;
  };
  wc.hInstance = instance;
  wc.lpszClassName = L"sim_dpi_cls";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND w = createWindow({0, 0, 100, 100}, 0, WS_POPUP, nullptr, L"sim_dpi_cls");
  // 144 DPI is one and a half times 96, so the suggested rectangle is the 100 by 100 window scaled
  // to 150 by 150.
  EXPECT_TRUE(win32sim::sendDpiChanged(hv(w), 144, {0, 0, 150, 150}));
  // No window has this handle, so nothing is sent and the call reports failure.
  EXPECT_FALSE(win32sim::sendDpiChanged(0x7777, 144, {0, 0, 150, 150}));
  drain(w);
  EXPECT_EQ(dpi, 144u);
  EXPECT_EQ(suggested.right, 150);
  // Nothing resizes the window but its own procedure.
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right, 100);
  DestroyWindow(w);
}

TEST_F(Sim, SetCursorPosMovesTheCursorInTheThreadsCoordinates) {
  registerClass();
  HWND w = createWindow({100, 100, 200, 200});
  ShowWindow(w, SW_SHOW);
  drain(w);
  ASSERT_TRUE(SetCursorPos(150, 160));
  POINT at;
  ASSERT_TRUE(GetCursorPos(&at));
  EXPECT_EQ(at.x, 150);
  EXPECT_EQ(at.y, 160);
  EXPECT_EQ(drain(w), (std::vector<UINT>{WM_MOUSEMOVE})) << "as a mouse move";
  // An unaware thread at 144 DPI gives logical coordinates.
  win32sim::setDpi({144, -1, win32sim::DpiCall::V2});
  ASSERT_TRUE(SetCursorPos(100, 100));
  // The screen position is 100 * 144 / 96 = 150.
  EXPECT_EQ(win32sim::cursorX(), 150);
  win32sim::failNext("SetCursorPos", 1, 0, std::nullopt, 5);
  EXPECT_FALSE(SetCursorPos(1, 1));
  // The injected failure leaves the cursor where the previous call put it.
  EXPECT_EQ(win32sim::cursorX(), 150);
}

}  // namespace
