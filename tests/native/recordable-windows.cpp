// The windows a recorder offers (addon-common/recordable_windows.cpp), read
// from the simulated desktop: the filter, front to back, what is read of each
// window, the windows left out by the caller, and windows that change while
// the list is read.
#include <windows.h>
#include <dwmapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recordable_windows.h"
#include "sim-fixture.h"

using namespace simtest;

namespace {

using addon_common::recordableWindows;

HWND h(uintptr_t handle) { return reinterpret_cast<HWND>(handle); }

// Only fields a case left unset get a default. The test is for presence, not content, so a title
// set to "" stays empty and the untitled case keeps its meaning. The window's handle comes back as
// a number; h() turns it into an HWND.
uintptr_t foreign(win32sim::WindowDesc desc) {
  if (!desc.rect) desc.rect = win32sim::Rect{10, 20, 110, 220};
  if (!desc.title) desc.title = "title";
  if (!desc.className) desc.className = "Foreign_cls";
  if (!desc.pid) desc.pid = 4321;
  return win32sim::createForeignWindow(desc);
}

std::vector<HWND> handlesOf(const std::vector<addon_common::RecordableWindow>& windows) {
  std::vector<HWND> handles;
  for (const auto& w : windows) handles.push_back(w.handle);
  return handles;
}

const auto kSkipNone = [](HWND) { return false; };

TEST_F(Sim, RecordableWindowsAreTheVisibleTitledUncloakedOnesFrontToBack) {
  // 4321 is the pid foreign() gives by default, so every window below belongs to this one process
  // and the owner cannot decide a case.
  win32sim::setProcess({4321, u"\\Device\\HarddiskVolume3\\Apps\\a.exe"});
  struct Case {
    const char* name;
    win32sim::WindowDesc desc;
    bool offered;
  };
  std::vector<Case> cases(8);
  cases[0] = {"plain", {}, true};
  cases[1] = {"hidden", {}, false};
  cases[1].desc.visible = false;
  cases[2] = {"cloaked", {}, false};
  // A cloaked window still counts as visible by its style, so the visible flag stays at its
  // default here and the cloaking query alone must reject it.
  cases[2].desc.cloaked = DWM_CLOAKED_SHELL;
  cases[3] = {"untitled", {}, false};
  cases[3].desc.title = "";
  cases[4] = {"tool window", {}, false};
  cases[4].desc.exStyle = WS_EX_TOOLWINDOW;
  cases[5] = {"tool window with a taskbar button", {}, true};
  // WS_EX_APPWINDOW outweighs WS_EX_TOOLWINDOW: the same tool window is refused in case 4 and
  // offered here.
  cases[5].desc.exStyle = WS_EX_TOOLWINDOW | WS_EX_APPWINDOW;
  cases[6] = {"minimized", {}, true};
  cases[6].desc.minimized = true;
  cases[7] = {"topmost", {}, true};
  cases[7].desc.topmost = true;
  std::vector<HWND> created;
  for (const Case& c : cases) created.push_back(h(foreign(c.desc)));

  // The desktop's z-order, top first, with the windows left out removed.
  std::vector<HWND> expected;
  // The expected order is taken from the desktop and not from the order of creation, since new
  // windows go in front of older ones and topmost ones in front of the rest.
  for (const auto& w : win32sim::listWindows()) {
    for (size_t i = 0; i < cases.size(); ++i) {
      if (h(w.hwnd) == created[i] && cases[i].offered) expected.push_back(created[i]);
    }
  }
  // Cases 0, 5, 6 and 7 are offered. The assertion also stops the test before front() could be
  // called on an empty vector.
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(expected.front(), created[7]) << "the topmost window is in front";
  EXPECT_EQ(handlesOf(recordableWindows(kSkipNone)), expected);
  EXPECT_EQ(handlesOf(recordableWindows(nullptr)), expected) << "no skip function: none skipped";
}

TEST_F(Sim, EachWindowHasItsTitleClassFrameAndOwner) {
  win32sim::setProcess({100, u"\\Device\\HarddiskVolume3\\Apps\\Recorder App.exe"});
  // The third field makes opening this process fail. Its window must still be listed, with its pid
  // and the name "unknown".
  win32sim::setProcess({200, u"\\Device\\HarddiskVolume3\\System", true});
  win32sim::WindowDesc a;
  a.pid = 100;
  // The title is 307 UTF-16 units but 310 bytes of UTF-8, as the accented letter takes two bytes
  // and the dash three. Both a cut at a fixed buffer and a wrong conversion would show in the
  // comparison with the whole string.
  a.title = "Caf\xC3\xA9 \xE2\x80\x94 " + std::string(300, 'x');  // longer than the first buffer
  a.className = "Chrome_WidgetWin_1";
  a.rect = win32sim::Rect{-1290, -210, -300, 500};
  // The frame lies 7 pixels inside the window rectangle on the left, right and bottom and level
  // with it at the top, so each of those three sides tells which of the two rectangles was read.
  a.frame = win32sim::Rect{-1283, -210, -307, 493};
  win32sim::WindowDesc b;
  b.pid = 200;
  b.title = "b";
  b.rect = win32sim::Rect{5, 6, 7, 8};
  // b is created before a, which puts a in front and makes it windows[0].
  const HWND wb = h(foreign(b));
  const HWND wa = h(foreign(a));

  const auto windows = recordableWindows(kSkipNone);
  ASSERT_EQ(handlesOf(windows), (std::vector<HWND>{wa, wb}));
  EXPECT_EQ(windows[0].title, *a.title);
  EXPECT_EQ(windows[0].className, "Chrome_WidgetWin_1");
  EXPECT_EQ(windows[0].frame.left, -1283) << "the window manager's frame";
  EXPECT_EQ(windows[0].frame.top, -210);
  EXPECT_EQ(windows[0].frame.right, -307);
  EXPECT_EQ(windows[0].frame.bottom, 493);
  EXPECT_EQ(windows[0].ownerPid, 100u);
  EXPECT_EQ(windows[0].ownerName, "Recorder App.exe");
  EXPECT_EQ(windows[1].frame.left, 5) << "no frame of its own: the window rectangle";
  EXPECT_EQ(windows[1].frame.bottom, 8);
  EXPECT_EQ(windows[1].ownerPid, 200u);
  EXPECT_EQ(windows[1].ownerName, "unknown") << "access refused";

  // Where the window manager gives no frame: the window rectangle. The
  // filter's cloaking query comes first.
  win32sim::failNext("DwmGetWindowAttribute", 1, 1, std::to_string(reinterpret_cast<uintptr_t>(wa)),
                     ERROR_ACCESS_DENIED);
  // One query on wa passes and the next fails, so wa is still listed but its left edge is now
  // -1290 where it was -1283.
  const auto again = recordableWindows(kSkipNone);
  ASSERT_EQ(handlesOf(again), (std::vector<HWND>{wa, wb}));
  EXPECT_EQ(again[0].frame.left, -1290);
  EXPECT_EQ(again[0].frame.top, -210);
  EXPECT_EQ(again[0].frame.right, -300);
  EXPECT_EQ(again[0].frame.bottom, 500);
}

TEST_F(Sim, EachProcessIsAskedForItsNameOnce) {
  win32sim::setProcess({100, u"\\Device\\V\\a.exe"});
  win32sim::setProcess({200, u"\\Device\\V\\b.exe"});
  // The pids are interleaved on purpose. Remembering only the last process would open four handles
  // here, so the names have to be kept for the whole listing.
  for (uint32_t pid : {100u, 200u, 100u, 100u, 200u}) {
    win32sim::WindowDesc d;
    d.pid = pid;
    foreign(d);
  }
  win32sim::clearCallLog();
  const auto windows = recordableWindows(kSkipNone);
  ASSERT_EQ(windows.size(), 5u);
  for (const auto& w : windows) EXPECT_EQ(w.ownerName, w.ownerPid == 100 ? "a.exe" : "b.exe");
  std::vector<int64_t> opened;
  for (const auto& call : win32sim::callLog("OpenProcess", false)) {
    for (const auto& arg : call.args)
      if (arg.key == "pid") opened.push_back(arg.number);
  }
  // Windows are read front to back, so pid 200, created last, is met first. Sorting keeps the
  // check to which processes were opened and how often.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<int64_t>{100, 200}));
  const auto closed = win32sim::callLog("CloseHandle", false);
  EXPECT_EQ(closed.size(), 2u) << "each process handle is closed";
}

TEST_F(Sim, SkippedWindowsAreLeftOutBeforeAnythingOfThemIsRead) {
  const HWND a = h(foreign({}));
  const HWND skipped = h(foreign({}));
  const HWND c = h(foreign({}));
  win32sim::clearCallLog();
  std::vector<HWND> asked;
  // The skip function is asked once for each window, front to back, so the one created last comes
  // first in the recorded handles.
  const auto windows = recordableWindows([&](HWND w) {
    asked.push_back(w);
    return w == skipped;
  });
  EXPECT_EQ(handlesOf(windows), (std::vector<HWND>{c, a}));
  EXPECT_EQ(asked, (std::vector<HWND>{c, skipped, a}));
  // The check runs over every logged call with a window argument, so a title or style read before
  // the skip function was asked would fail it too.
  for (const auto& call : win32sim::callLog("", false)) {
    for (const auto& arg : call.args) {
      if (arg.key == "hwnd") {
        EXPECT_NE(arg.number, static_cast<int64_t>(reinterpret_cast<uintptr_t>(skipped)))
            << call.api;
      }
    }
  }
}

// A window that closes, hides or loses its title while the list is read.
TEST_F(Sim, AWindowThatChangesWhileItIsReadIsLeftOut) {
  const char* calls[] = {"GetWindowThreadProcessId", "GetClassNameW", "DwmGetWindowAttribute",
                         "IsWindow"};
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    const HWND kept = h(foreign({}));
    // The closing window is created second and so is read first. The list has to carry on past it
    // to reach the kept one.
    const HWND closing = h(foreign({}));
    // DwmGetWindowAttribute: its second call, the frame after the filter's
    // cloaking query.
    const int skip = std::string(call) == "DwmGetWindowAttribute" ? 1 : 0;
    // The last argument limits the trigger to calls on the closing window; the same call on the
    // kept one must not set it off.
    win32sim::destroyOnCall(call, reinterpret_cast<uintptr_t>(closing), skip,
                            std::to_string(reinterpret_cast<uintptr_t>(closing)));
    EXPECT_EQ(handlesOf(recordableWindows(kSkipNone)), (std::vector<HWND>{kept}));
    // The kept window goes too, so the next round again expects exactly one handle.
    win32sim::destroyForeignWindow(reinterpret_cast<uintptr_t>(kept));
    win32sim::clearFailures();
  }
}

TEST_F(Sim, NoWindowsGivesAnEmptyList) {
  EXPECT_TRUE(recordableWindows(kSkipNone).empty());
  win32sim::failNext("EnumWindows", 1, 0, std::nullopt, ERROR_ACCESS_DENIED);
  // A window exists by now, so the empty list can only come from the failed enumeration.
  foreign({});
  EXPECT_TRUE(recordableWindows(kSkipNone).empty()) << "a failed enumeration reached none";
}

}  // namespace
