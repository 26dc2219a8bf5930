// WinEvents, out of context: hook errors, delivery only while the hooking
// thread retrieves messages, the documented order of the events of window
// changes, filters, UnhookWinEvent's rules, hooks ending with their thread,
// a half-destroyed handle, and PostThreadMessageW.
#include <future>
#include <thread>

#include "sim-fixture.h"

using namespace simtest;

namespace {

// Checks how simulated WinEvent hooks queue events and hand them over. A window change queues its
// events for the hooks that match, and the callback runs later, while the hooking thread is inside
// PeekMessageW, which is what pump calls. recordEvent then appends to delivered, and a test
// compares that list as a whole or for one window through eventsOf. The WinEvents fixture sets a
// hook over the full event range on the test's own thread, so a test that is interested only in
// later events pumps and empties delivered first.
struct Event {
  DWORD event;
  HWND hwnd;
  LONG idObject;
  LONG idChild;
  bool operator==(const Event& o) const {
    return event == o.event && hwnd == o.hwnd && idObject == o.idObject && idChild == o.idChild;
  }
};

// Filled by recordEvent without a lock, because the hooks whose events get delivered here belong
// to the test's thread and run on it during a message call.
std::vector<Event> delivered;
DWORD deliveredOnThread = 0;

void CALLBACK recordEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG idChild, DWORD,
                          DWORD) {
  delivered.push_back({event, hwnd, idObject, idChild});
  deliveredOnThread = GetCurrentThreadId();
}

// Keeps the order of delivery and drops the events of other windows, so a test can compare an
// exact sequence for one handle.
std::vector<DWORD> eventsOf(HWND hwnd) {
  std::vector<DWORD> out;
  for (const Event& e : delivered)
    if (e.hwnd == hwnd) out.push_back(e.event);
  return out;
}

// Takes messages until none is left. Events are delivered inside PeekMessageW itself, so they
// arrive even when there is no message to dispatch.
void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

class WinEvents : public Sim {
 protected:
  void SetUp() override {
    Sim::SetUp();
    // The list is global and would still hold what an earlier test recorded.
    delivered.clear();
    // Process 0 and thread 0 mean no filter. The hook belongs to the calling thread, which is
    // therefore the one that has to pump and the one that may unhook.
    hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, recordEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
  }
  void TearDown() override {
    // Skipped when a test has removed the hook itself and set the field to nullptr.
    if (hook) UnhookWinEvent(hook);
    Sim::TearDown();
  }
  HWINEVENTHOOK hook = nullptr;
};

TEST_F(Sim, SetWinEventHookRefusesWhatItCannotDo) {
  // Each row has one thing wrong: no procedure, an in-context hook without a module, and a range
  // that runs backwards, as EVENT_OBJECT_HIDE (0x8003) is above EVENT_OBJECT_SHOW (0x8002).
  struct Case {
    DWORD min, max, flags;
    WINEVENTPROC proc;
    DWORD error;
  } cases[] = {
      {EVENT_MIN, EVENT_MAX, WINEVENT_OUTOFCONTEXT, nullptr, ERROR_INVALID_FILTER_PROC},
      {EVENT_MIN, EVENT_MAX, WINEVENT_INCONTEXT, recordEvent, ERROR_HOOK_NEEDS_HMOD},
      {EVENT_OBJECT_HIDE, EVENT_OBJECT_SHOW, WINEVENT_OUTOFCONTEXT, recordEvent,
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Clears the error left by the row before, so that a call which fails without setting one is
    // noticed.
    SetLastError(0);
    EXPECT_EQ(SetWinEventHook(c.min, c.max, nullptr, c.proc, 0, 0, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Injects one failure with error 5, skipping no call. The hook arguments below are good ones, so
  // the 5 comes from the injection, and the empty hook list shows that no refused call left a hook
  // behind.
  win32sim::failNext("SetWinEventHook", 1, 0, std::nullopt, 5);
  EXPECT_EQ(SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, recordEvent, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_TRUE(win32sim::winEventHooks().empty());
}

TEST_F(WinEvents, DeliveredOnlyWhileTheHookingThreadRetrievesMessages) {
  win32sim::WindowDesc desc;
  desc.rect = win32sim::Rect{0, 0, 100, 100};
  const HWND w = reinterpret_cast<HWND>(win32sim::createForeignWindow(desc));
  win32sim::Rect moved{5, 5, 105, 105};
  // Emptied first, so that the update carries a new rectangle and nothing else.
  desc = {};
  desc.rect = moved;
  win32sim::updateWindowState(hv(w), desc);
  EXPECT_TRUE(delivered.empty());
  // Three events wait in the queue: create and show from createForeignWindow, and the location
  // change from the update.
  EXPECT_EQ(win32sim::winEventHooks()[0].queued, 3u);

  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));  // no message, but the events ran
  std::vector<Event> expected{{EVENT_OBJECT_CREATE, w, OBJID_WINDOW, CHILDID_SELF},
                              {EVENT_OBJECT_SHOW, w, OBJID_WINDOW, CHILDID_SELF},
                              {EVENT_OBJECT_LOCATIONCHANGE, w, OBJID_WINDOW, CHILDID_SELF}};
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(deliveredOnThread, GetCurrentThreadId());
}

TEST_F(WinEvents, WindowChangesComeInTheDocumentedOrder) {
  registerClass();
  // WS_VISIBLE makes this one call create, show and activate the window, so it accounts for all
  // three events below.
  const HWND w = CreateWindowExW(0, kClass, L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, instance, nullptr);
  pump();
  // Created, then shown, then in front.
  EXPECT_EQ(eventsOf(w),
            (std::vector<DWORD>{EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, EVENT_SYSTEM_FOREGROUND}));
  // The rows run on the same window, and each starts from the state that the row before it left.
  // The second SW_SHOWNA finds the window already shown, so it has to raise nothing.
  struct Step {
    int command;
    std::vector<DWORD> events;
  } steps[] = {
      // About to be minimized / restored: before the location changes.
      {SW_MINIMIZE, {EVENT_SYSTEM_MINIMIZESTART, EVENT_OBJECT_LOCATIONCHANGE}},
      {SW_RESTORE,
       {EVENT_SYSTEM_MINIMIZEEND, EVENT_OBJECT_LOCATIONCHANGE, EVENT_SYSTEM_FOREGROUND}},
      {SW_SHOWMAXIMIZED, {EVENT_OBJECT_LOCATIONCHANGE}},
      {SW_HIDE, {EVENT_OBJECT_HIDE}},
      {SW_SHOWNA, {EVENT_OBJECT_SHOW}},
      {SW_SHOWNA, {}},
  };
  for (const Step& step : steps) {
    delivered.clear();
    ShowWindow(w, step.command);
    pump();
    EXPECT_EQ(eventsOf(w), step.events) << "ShowWindow " << step.command;
  }
  delivered.clear();
  SetWindowPos(w, nullptr, 10, 10, 60, 60, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(w, nullptr, 10, 10, 60, 60, SWP_NOZORDER | SWP_NOACTIVATE);  // no change
  pump();
  EXPECT_EQ(eventsOf(w), (std::vector<DWORD>{EVENT_OBJECT_LOCATIONCHANGE}));
  delivered.clear();
  DestroyWindow(w);
  pump();
  // The SW_SHOWNA rows left the window visible, so destroying it raises a hide event before the
  // destroy event.
  EXPECT_EQ(eventsOf(w), (std::vector<DWORD>{EVENT_OBJECT_HIDE, EVENT_OBJECT_DESTROY}));
}

TEST_F(WinEvents, ControlSurfaceChangesRaiseTheirEvents) {
  const HWND w = reinterpret_cast<HWND>(win32sim::createForeignWindow({}));
  // Delivers and then drops the events of the creation, so that only those of the changes below
  // are compared.
  pump();
  delivered.clear();
  win32sim::WindowDesc desc;
  desc.title = "named";
  // Name and cloaking change in one update; the name event has to come first.
  desc.cloaked = 2;
  win32sim::updateWindowState(hv(w), desc);
  win32sim::setActiveWindow(hv(w));
  win32sim::setActiveWindow(hv(w));  // no change
  desc = {};
  // Setting 0 is a change to uncloaked, unlike leaving the field unset. The title is unset here,
  // so no second name event may follow.
  desc.cloaked = 0;
  win32sim::updateWindowState(hv(w), desc);
  win32sim::destroyForeignWindow(hv(w));
  pump();
  EXPECT_EQ(eventsOf(w), (std::vector<DWORD>{EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_CLOAKED,
                                             EVENT_SYSTEM_FOREGROUND, EVENT_OBJECT_UNCLOAKED,
                                             EVENT_OBJECT_HIDE, EVENT_OBJECT_DESTROY}));
}

TEST_F(WinEvents, HooksTakeTheirRangeProcessAndFlags) {
  win32sim::setProcess({4300, u"\\Device\\X\\other.exe", false, false});
  win32sim::WindowDesc other;
  other.pid = 4300;
  const HWND theirs = reinterpret_cast<HWND>(win32sim::createForeignWindow(other));
  win32sim::WindowDesc own;
  own.pid = win32sim::hostProcessId();
  const HWND ours = reinterpret_cast<HWND>(win32sim::createForeignWindow(own));
  pump();

  std::vector<Event> narrow, ofProcess, skipOwn;
  // The callback has no argument for user data, and a lambda with captures cannot become a
  // WINEVENTPROC. The vector to fill is therefore reached through a static pointer, set before
  // each hook is made.
  static std::vector<Event>* target = nullptr;
  auto proc = [](HWINEVENTHOOK, DWORD e, HWND h, LONG o, LONG c, DWORD, DWORD) {
    target->push_back({e, h, o, c});
  };
  struct Hook {
    DWORD min, max, pid, flags;
    std::vector<Event>* into;
  } hooks[] = {
      {EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, 0, 0, &narrow},
      {EVENT_MIN, EVENT_MAX, 4300, 0, &ofProcess},
      {EVENT_MIN, EVENT_MAX, 0, WINEVENT_SKIPOWNPROCESS, &skipOwn},
  };
  // Each round raises a name change in theirs, one in ours and a cursor event without a window.
  // The narrow range drops the cursor event, pid 4300 keeps theirs alone, and
  // WINEVENT_SKIPOWNPROCESS drops ours, which has the host's pid.
  for (const Hook& h : hooks) {
    target = h.into;
    HWINEVENTHOOK handle = SetWinEventHook(h.min, h.max, nullptr, proc, h.pid, 0, h.flags);
    ASSERT_NE(handle, nullptr);
    win32sim::WindowDesc title;
    title.title = "t";
    win32sim::updateWindowState(hv(theirs), title);
    win32sim::updateWindowState(hv(ours), title);
    win32sim::raiseWinEventForTests(EVENT_OBJECT_LOCATIONCHANGE, 0, OBJID_CURSOR, CHILDID_SELF);
    pump();
    UnhookWinEvent(handle);
    // The titles go back after the hook is gone, so that setting "t" is a real change again in the
    // next round.
    win32sim::WindowDesc untitle;
    untitle.title = "";
    win32sim::updateWindowState(hv(theirs), untitle);
    win32sim::updateWindowState(hv(ours), untitle);
  }
  EXPECT_EQ(narrow, (std::vector<Event>{{EVENT_OBJECT_NAMECHANGE, theirs, 0, 0},
                                        {EVENT_OBJECT_NAMECHANGE, ours, 0, 0}}));
  EXPECT_EQ(ofProcess, (std::vector<Event>{{EVENT_OBJECT_NAMECHANGE, theirs, 0, 0}}));
  EXPECT_EQ(skipOwn, (std::vector<Event>{{EVENT_OBJECT_NAMECHANGE, theirs, 0, 0},
                                         {EVENT_OBJECT_LOCATIONCHANGE, nullptr, OBJID_CURSOR, 0}}));
}

TEST_F(WinEvents, UnhookWinEventFollowsItsRules) {
  // Another thread may not remove the hook.
  BOOL fromOther = TRUE;
  DWORD otherError = 0;
  // The error is read on the thread that made the call, since it is kept per thread, and the
  // immediate join lets both results be read here.
  std::thread([&] {
    fromOther = UnhookWinEvent(hook);
    otherError = GetLastError();
  }).join();
  EXPECT_FALSE(fromOther);
  EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // Nothing queued for it is delivered after it returns.
  win32sim::createForeignWindow({});
  EXPECT_TRUE(UnhookWinEvent(hook));
  pump();
  EXPECT_TRUE(delivered.empty());
  EXPECT_FALSE(UnhookWinEvent(hook));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(UnhookWinEvent(nullptr));
  // Keeps TearDown from unhooking a hook that is already gone.
  hook = nullptr;
}

TEST_F(Sim, HooksEndWithTheirThread) {
  std::thread([] {
    // A failing ASSERT returns from the lambda only, so the check after the join runs in either
    // case.
    ASSERT_NE(SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, recordEvent, 0, 0, 0), nullptr);
    win32sim::createForeignWindow({});  // queued, never retrieved
    EXPECT_EQ(win32sim::winEventHooks().size(), 1u);
  }).join();
  // The thread ended without unhooking and with events still queued, and neither may keep its hook
  // in the list.
  EXPECT_TRUE(win32sim::winEventHooks().empty());
}

TEST_F(WinEvents, AHalfDestroyedHandleStillAnswersWithoutProcessOrClass) {
  win32sim::setProcess({4300, u"\\Device\\X\\other.exe", false, false});
  win32sim::WindowDesc desc;
  desc.pid = 4300;
  desc.className = "Other_cls";
  const HWND w = reinterpret_cast<HWND>(win32sim::createForeignWindow(desc));
  pump();
  delivered.clear();
  // The halfway call raises the hide and destroy events but leaves the handle valid. A second one
  // fails, as the window is already in that state.
  ASSERT_TRUE(win32sim::destroyForeignWindowHalfway(hv(w)));
  EXPECT_FALSE(win32sim::destroyForeignWindowHalfway(hv(w)));
  EXPECT_TRUE(IsWindow(w));
  // Starts at 1, so that a written 0 can be told from no write at all.
  DWORD pid = 1;
  EXPECT_NE(GetWindowThreadProcessId(w, &pid), 0u);
  EXPECT_EQ(pid, 0u);
  WCHAR name[16];
  EXPECT_EQ(GetClassNameW(w, name, 16), 0);
  EXPECT_FALSE(IsWindowVisible(w));
  pump();
  EXPECT_EQ(eventsOf(w), (std::vector<DWORD>{EVENT_OBJECT_HIDE, EVENT_OBJECT_DESTROY}));
  // The rest goes without further events.
  delivered.clear();
  EXPECT_TRUE(win32sim::destroyForeignWindow(hv(w)));
  pump();
  EXPECT_TRUE(delivered.empty());
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(Sim, PostThreadMessageNeedsAQueue) {
  MSG m;
  // This call gives the thread its message queue, which PostThreadMessageW needs before it can
  // post to it.
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 7, 9));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 1));
  EXPECT_EQ(m.wParam, 7u);
  DWORD none = 0;
  // The thread reports its id and has ended before the post, so the id leads to no queue.
  std::thread([&] { none = GetCurrentThreadId(); }).join();
  EXPECT_FALSE(PostThreadMessageW(none, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

// Another thread's loop ends on a WM_QUIT posted to it, after what was posted
// before it, and PeekMessageW still sees it first.
TEST_F(Sim, APostedQuitEndsTheThreadsGetMessageLoop) {
  // Hands over the thread id only after the thread has made its queue, so the posts below cannot
  // come too early.
  std::promise<DWORD> started;
  // Hides the fixture's seen, which holds whole records and not message numbers. It is read after
  // the join and so needs no lock.
  std::vector<UINT> seen;
  int ended = -1;
  std::thread loop([&] {
    MSG m;
    PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    started.set_value(GetCurrentThreadId());
    BOOL got;
    while ((got = GetMessageW(&m, nullptr, 0, 0)) > 0) seen.push_back(m.message);
    ended = got;
  });
  const DWORD tid = started.get_future().get();
  ASSERT_TRUE(PostThreadMessageW(tid, WM_APP, 0, 0));
  ASSERT_TRUE(PostThreadMessageW(tid, WM_QUIT, 3, 0));
  loop.join();
  // GetMessageW returns 0 for WM_QUIT, so the loop ends without storing it. An error would give
  // -1, which also ends the loop, and the check on ended tells the two apart.
  EXPECT_EQ(seen, std::vector<UINT>{WM_APP});
  EXPECT_EQ(ended, FALSE);

  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 4, 0));
  // PM_NOREMOVE leaves the quit message in the queue, so GetMessageW below meets the same one and
  // returns FALSE with the exit code 4 in wParam.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 4u);
}

}  // namespace
