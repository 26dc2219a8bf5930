// Low-level input hooks: called on the installing thread while it takes
// messages, before the input reaches any window; a hook that returns
// non-zero swallows it; the hook goes with its thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "sim-fixture.h"

using namespace simtest;

namespace {

// Hook procedures are plain function pointers with no user data, so their results go through
// globals. The hook's thread writes them while the test thread reads them, hence the atomics. They
// outlive a test, so a test that depends on mouseCalls or swallowButtons sets them first.
std::atomic<uint32_t> hookThread{0};
std::atomic<int> mouseCalls{0};
std::atomic<LONG> lastX{0};
std::atomic<WPARAM> lastMessage{0};
std::atomic<bool> swallowButtons{false};

// Records the call before deciding what to do with it, so a swallowed input is counted just like
// one that is passed on.
LRESULT CALLBACK MouseHook(int code, WPARAM wp, LPARAM lp) {
  hookThread = GetCurrentThreadId();
  ++mouseCalls;
  lastMessage = wp;
  lastX = reinterpret_cast<MSLLHOOKSTRUCT*>(lp)->pt.x;
  // wp is the mouse message itself. Moves are let through even while swallowButtons is set, so
  // only the other mouse messages are held back.
  if (code == HC_ACTION && swallowButtons && wp != WM_MOUSEMOVE) return 1;
  return CallNextHookEx(nullptr, code, wp, lp);
}

// Tests the key code and not the message, so a release of Escape is swallowed as well as a press.
LRESULT CALLBACK SwallowEscape(int code, WPARAM wp, LPARAM lp) {
  auto* key = reinterpret_cast<KBDLLHOOKSTRUCT*>(lp);
  if (code == HC_ACTION && key->vkCode == VK_ESCAPE) return 1;
  return CallNextHookEx(nullptr, code, wp, lp);
}

// A thread that installs hooks and pumps messages until told to stop.
class HookThread {
 public:
  // The thread is started in the body, not in the initializer list: thread_ is declared first, and
  // its code uses the members declared after it. The thread keeps this, so the object has to stay
  // in place until stop() has joined it.
  HookThread(int kind, HOOKPROC proc) {
    thread_ = std::thread([this, kind, proc] {
      HMODULE module = reinterpret_cast<HMODULE>(win32sim::moduleHandles().addon);
      hook_ = SetWindowsHookExW(kind, proc, module, 0);
      tid_ = GetCurrentThreadId();
      // Set last: hook_ and tid_ are plain fields, and the constructor's wait on ready_ is what
      // makes them readable from the creating thread.
      ready_ = true;
      // Hooks run while the thread takes messages, as PeekMessageW does.
      MSG m;
      // MouseHook and SwallowEscape run inside the PeekMessageW call. The 1 ms sleep keeps the
      // loop from spinning, yet an input is held up only briefly.
      while (!stop_) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (unhook_) UnhookWindowsHookEx(hook_);
    });
    while (!ready_) std::this_thread::yield();
  }
  // unhook_ is stored before stop_, because the thread reads it as soon as it sees stop_. Call
  // this once before the object goes: destroying a std::thread that is still joinable ends the
  // process.
  void stop(bool unhook) {
    unhook_ = unhook;
    stop_ = true;
    thread_.join();
  }
  HHOOK hook() const { return hook_; }
  uint32_t tid() const { return tid_; }

 private:
  std::thread thread_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> unhook_{true};
  HHOOK hook_ = nullptr;
  uint32_t tid_ = 0;
};

}  // namespace

TEST_F(Sim, LowLevelMouseHookRunsOnItsThreadBeforeTheWindowGetsTheInput) {
  mouseCalls = 0;
  swallowButtons = false;
  registerClass();
  HWND w = createWindow({0, 0, 200, 200});
  ShowWindow(w, SW_SHOW);
  HookThread hooks(WH_MOUSE_LL, MouseHook);
  ASSERT_NE(hooks.hook(), nullptr);

  // The checks below read the globals without waiting, so they rely on the hook having run by the
  // time this returns.
  win32sim::mouseMove(50, 60);
  EXPECT_EQ(mouseCalls.load(), 1);
  EXPECT_EQ(hookThread.load(), hooks.tid());
  EXPECT_EQ(lastMessage.load(), WPARAM(WM_MOUSEMOVE));
  EXPECT_EQ(lastX.load(), 50) << "the point the cursor goes to";

  // Passed on: the window gets the button.
  win32sim::mouseButton("left", true);
  MSG m;
  // The message range picks out the press alone, whatever else the earlier move left in the queue.
  ASSERT_TRUE(PeekMessageW(&m, w, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));

  // Swallowed: nothing reaches the window, the input log says so.
  swallowButtons = true;
  // Passing true empties the log, so the release is its only entry when it is read below.
  win32sim::inputLog(true);
  win32sim::mouseButton("left", false);
  EXPECT_FALSE(PeekMessageW(&m, w, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
  auto log = win32sim::inputLog(false);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].type, "buttonUp");
  EXPECT_TRUE(log[0].blocked);

  // SetCursorPos is not input.
  const int before = mouseCalls;
  // The count so far is 3: the move, the press and the swallowed release. The hook thread is still
  // pumping, so a fourth call would show.
  SetCursorPos(70, 70);
  EXPECT_EQ(mouseCalls.load(), before);
  hooks.stop(true);
  EXPECT_TRUE(win32sim::listInputHooks().empty());
}

TEST_F(Sim, LowLevelKeyboardHookSwallowsWhatItTakes) {
  registerClass();
  HWND w = createWindow();
  ShowWindow(w, SW_SHOW);
  HookThread hooks(WH_KEYBOARD_LL, SwallowEscape);
  // Escape goes first: had it been passed on, the first WM_KEYDOWN taken would be Escape and not
  // 'A'.
  win32sim::key(VK_ESCAPE, true);
  win32sim::key('A', true);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, w, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(m.wParam, WPARAM('A'));
  EXPECT_FALSE(PeekMessageW(&m, w, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) << "Escape went nowhere";
  hooks.stop(true);
}

TEST_F(Sim, HooksGoWithTheirThreadAndFailAsDocumented) {
  {
    HookThread hooks(WH_MOUSE_LL, MouseHook);
    auto list = win32sim::listInputHooks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, "WH_MOUSE_LL");
    EXPECT_EQ(list[0].tid, hooks.tid());
    // Ends the thread without UnhookWindowsHookEx, so only the end of the thread can remove the
    // hook.
    hooks.stop(false);
  }
  EXPECT_TRUE(win32sim::listInputHooks().empty()) << "removed when the thread ended";
  EXPECT_EQ(win32sim::counts().hooks, 0u);
  mouseCalls = 0;
  win32sim::mouseMove(1, 1);
  EXPECT_EQ(mouseCalls.load(), 0);

  HMODULE module = reinterpret_cast<HMODULE>(win32sim::moduleHandles().addon);
  // Each row spoils one argument of an otherwise valid call: a thread id for a hook that must be
  // global, no module, no procedure, and a kind that is refused.
  struct Case {
    int kind;
    HOOKPROC proc;
    HMODULE module;
    DWORD thread;
    DWORD error;
  };
  for (const Case& c :
       {Case{WH_MOUSE_LL, MouseHook, module, GetCurrentThreadId(), ERROR_GLOBAL_ONLY_HOOK},
        Case{WH_MOUSE_LL, MouseHook, nullptr, 0, ERROR_HOOK_NEEDS_HMOD},
        Case{WH_MOUSE_LL, nullptr, module, 0, ERROR_INVALID_FILTER_PROC},
        Case{3, MouseHook, module, 0, ERROR_INVALID_HOOK_FILTER}}) {
    // Cleared so that an error left by the row before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(SetWindowsHookExW(c.kind, c.proc, c.module, c.thread), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(UnhookWindowsHookEx(reinterpret_cast<HHOOK>(uintptr_t{0x1234})));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HOOK_HANDLE));
}

// LowLevelHooksTimeout: an input waits that long for a hook whose thread takes
// no messages, then goes on as if the hook had passed it, and the hook is
// removed without a word to its thread: later input never waits for it, the
// call it missed is never made, and its UnhookWindowsHookEx still succeeds.
TEST_F(Sim, AHookThatMissesTheTimeoutIsPassedOverAndSilentlyRemoved) {
  mouseCalls = 0;
  // Were the hook to run, it would swallow the button, so the press reaching the window below
  // shows that it was passed over.
  swallowButtons = true;
  win32sim::setLowLevelHooksTimeout(100);
  registerClass();
  HWND w = createWindow({0, 0, 200, 200});
  ShowWindow(w, SW_SHOW);
  // Puts the cursor over the window before the hook exists, so this move adds nothing to
  // mouseCalls.
  win32sim::mouseMove(50, 50);

  std::atomic<bool> ready{false}, pump{false}, stop{false};
  std::atomic<BOOL> unhooked{FALSE};
  // HookThread starts pumping at once, so it does not fit here. This thread installs its hook and
  // then takes no messages until pump is set.
  std::thread busy([&] {
    HMODULE module = reinterpret_cast<HMODULE>(win32sim::moduleHandles().addon);
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHook, module, 0);
    ready = true;
    while (!pump) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MSG m;
    while (!stop) {
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    unhooked = UnhookWindowsHookEx(hook);
  });
  while (!ready) std::this_thread::yield();
  ASSERT_EQ(win32sim::listInputHooks().size(), 1u);

  const auto start = std::chrono::steady_clock::now();
  win32sim::mouseButton("left", true);
  // Only a lower bound is checked, since a loaded machine may take longer than the 100 ms timeout.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100))
      << "the input waited for the hook";
  MSG m;
  EXPECT_TRUE(PeekMessageW(&m, w, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE))
      << "the press went on to the window";
  EXPECT_TRUE(win32sim::listInputHooks().empty()) << "the hook is no longer called";
  // The two views differ here: listInputHooks() no longer shows the hook, while counts().hooks
  // still includes its handle.
  EXPECT_EQ(win32sim::counts().hooks, 1u) << "its handle stays until it is unhooked";

  // From here the thread takes messages again, so a call left over from the press would now reach
  // MouseHook and be counted.
  pump = true;
  win32sim::mouseButton("left", false);
  EXPECT_TRUE(PeekMessageW(&m, w, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
  stop = true;
  // Joined before the checks: unhooked is set at the very end of the thread, and mouseCalls can no
  // longer change after that.
  busy.join();
  EXPECT_EQ(mouseCalls.load(), 0) << "neither the missed call nor a later one was made";
  EXPECT_TRUE(unhooked.load());
  EXPECT_EQ(win32sim::counts().hooks, 0u);
  // The flag is global and would otherwise carry over into whichever test runs next.
  swallowButtons = false;
}
