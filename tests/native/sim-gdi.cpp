// Screen pixels, monitors, device contexts, drawing logs, painting, cursors.
#include "sim-fixture.h"

using namespace simtest;

// Checks what the simulated layer shows and records when code draws: screen pixels, monitors and
// DPI, device contexts, paint cycles, fonts, bitmaps and cursors. The tests arrange the desktop
// through win32sim, act through ordinary Win32 calls, and compare return values, drawing logs,
// pixels and recorded messages with fixed numbers. Counters of DCs, GDI objects and cursors are
// compared exactly, so a handle that is not given back changes the result. Window messages come
// from RecordingProc, which also lets a test refuse an erase.
extern "C" int resourceModuleAnchor();

namespace {

TEST_F(Sim, PixelsComeFromTheTopmostScreenRectangle) {
  win32sim::setMonitors(
      {{{-1920, 0, 0, 1080}, std::nullopt, false}, {{0, 0, 1920, 1080}, std::nullopt, true}});
  // A COLORREF keeps red in its lowest byte, so 0x00563412 below is red 0x12, green 0x34, blue
  // 0x56.
  win32sim::setScreenColor(0x00112233);
  win32sim::fillScreen({100, 100, 200, 200}, 0x00563412);
  win32sim::fillScreen({150, 150, 250, 250}, 0x00FFFFFF);
  // The block crosses the seam at x = 0, so it is tried from both sides: (-5, 505) on the left
  // monitor and (5, 505) on the right one.
  win32sim::setUnreadable({-10, 500, 10, 510});
  HDC screen = GetDC(nullptr);
  struct Case {
    int x, y;
    COLORREF expected;
  };
  const Case cases[] = {
      {0, 0, 0x00112233},     {100, 100, 0x00563412},
      {199, 120, 0x00563412}, {200, 120, 0x00112233},  // right edge exclusive
      {160, 160, 0x00FFFFFF},                          // later rectangle on top
      {-50, 40, 0x00112233},                           // left monitor
      {-5, 505, CLR_INVALID}, {5, 505, CLR_INVALID},
      {1920, 5, CLR_INVALID},  // outside every monitor
      {5, -1, CLR_INVALID},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetPixel(screen, c.x, c.y), c.expected) << c.x << "," << c.y;
  // A DC taken with a null window can also be given back through the desktop window.
  EXPECT_EQ(ReleaseDC(GetDesktopWindow(), screen), 1);
}

TEST_F(Sim, DeviceContextsAreCountedAndReleasedByTheirOwner) {
  registerClass();
  HWND w = createWindow();
  HDC screen = GetDC(nullptr);
  HDC own = GetDC(w);
  // The screen's DC counts like the window's, which makes two.
  EXPECT_EQ(win32sim::counts().dcs, 2u);
  EXPECT_EQ(GetPixel(own, 0, 0), CLR_INVALID) << "window DCs do not read the screen";
  // A refused release must leave the DC alive; the next line releases the same handle with the
  // right window and succeeds.
  EXPECT_EQ(ReleaseDC(nullptr, own), 0) << "a window's DC needs its window";
  EXPECT_EQ(ReleaseDC(w, own), 1);
  EXPECT_EQ(ReleaseDC(w, own), 0) << "released twice";
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(win32sim::counts().dcs, 0u);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(uintptr_t(77))), nullptr);
  // The variable still holds the old handle value, so this shows that the layer checks the handle
  // and does not just read the screen.
  EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID) << "released DC";
}

TEST_F(Sim, DrawingCallsReachTheWindowsLog) {
  registerClass();
  HWND w = createWindow();
  HDC dc = GetDC(w);
  HBRUSH black = CreateSolidBrush(0);
  HBRUSH color = CreateSolidBrush(0x00563412);
  EXPECT_EQ(win32sim::counts().gdiObjects, 2u);
  RECT frame{2, 2, 46, 46}, fill{3, 3, 45, 45}, text{0, 24, 90, 43};
  FrameRect(dc, &frame, black);
  FillRect(dc, &fill, color);
  // A system color index plus one may stand in for a brush handle. It is no created object, so the
  // object count below reaches 0 after only two deletions.
  FillRect(dc, &fill, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  DrawTextW(dc, L"0x00563412 ", -1, &text, DT_CENTER | DT_BOTTOM);
  // The fifth drawing call is refused and must leave no entry, which is why the log below has
  // four.
  EXPECT_EQ(FillRect(dc, &fill, reinterpret_cast<HBRUSH>(uintptr_t(0x999999))), 0)
      << "no such brush";
  EXPECT_TRUE(DeleteObject(black));
  EXPECT_TRUE(DeleteObject(color));
  EXPECT_FALSE(DeleteObject(color));
  EXPECT_EQ(win32sim::counts().gdiObjects, 0u);
  // The log is read after the DC is gone: entries belong to the window, not to the DC.
  ReleaseDC(w, dc);

  auto log = win32sim::drawingLog(hv(w), false);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].op, "frameRect");
  EXPECT_EQ(log[0].color, 0u);
  EXPECT_EQ(log[1].op, "fillRect");
  EXPECT_EQ(log[1].color, 0x00563412u);
  EXPECT_EQ(log[1].rect.right, 45);
  EXPECT_EQ(log[2].color, 0x00FFFFFFu) << "COLOR_WINDOW + 1";
  EXPECT_EQ(log[3].op, "drawText");
  EXPECT_EQ(log[3].text, "0x00563412 ");
  EXPECT_EQ(log[3].flags, uint32_t(DT_CENTER | DT_BOTTOM));
  DestroyWindow(w);
  EXPECT_EQ(win32sim::drawingLog(hv(w), true).size(), 4u) << "the log outlives the window";
}

// A character cell is 8 x 16 by default. Ten characters give 80 x 16; "ab\ncdef" gives two lines
// with four characters in the longer one, so 32 x 32. With DT_SINGLELINE the line break counts as
// a character, so 7 * 8 = 56 and one line of 16.
TEST_F(Sim, CalcRectMeasuresWithTheFixedMetricAndDrawsNothing) {
  registerClass();
  HWND w = createWindow();
  HDC dc = GetDC(w);
  struct Case {
    const wchar_t* text;
    UINT flags;
    LONG right, bottom;
  };
  const Case cases[] = {
      {L"0xFFFFFFFF", DT_CALCRECT, 80, 16},
      {L"ab\ncdef", DT_CALCRECT, 32, 32},
      {L"ab\ncdef", DT_CALCRECT | DT_SINGLELINE, 56, 16},
  };
  for (const auto& c : cases) {
    // Starts much larger than the text, so the expected values show that DT_CALCRECT shrinks the
    // rectangle.
    RECT r{0, 0, 1000, 1000};
    EXPECT_EQ(DrawTextW(dc, c.text, -1, &r, c.flags), c.bottom);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.bottom, c.bottom);
  }
  win32sim::setFontMetrics(7, 15);
  // The origin is kept and the size added to it: 10 + 10 * 7 = 80 and 20 + 15 = 35.
  RECT r{10, 20, 1000, 1000};
  DrawTextW(dc, L"0xFFFFFFFF", -1, &r, DT_CALCRECT);
  EXPECT_EQ(r.right, 80);
  EXPECT_EQ(r.bottom, 35);
  EXPECT_TRUE(win32sim::drawingLog(hv(w), false).empty());
  ReleaseDC(w, dc);
}

TEST_F(Sim, DefaultPaintErasesWithTheClassBrushWhenAsked) {
  registerClass(kClass, RecordingProc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
                CS_HREDRAW | CS_VREDRAW);
  HWND w = createWindow({0, 0, 50, 40}, 0, WS_POPUP | WS_BORDER);
  SetWindowPos(w, HWND_TOP, 10, 10, 60, 40, SWP_SHOWWINDOW);  // shown: invalid, with erase
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  ASSERT_EQ(m.message, UINT(WM_PAINT));
  DispatchMessageW(&m);
  // This second paint runs through the same default handling but leaves no log entry, so the log
  // below holds the first erase only.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE);  // no erase this time
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageW(&m);
  // DefWindowProcW validates the window when it handles WM_PAINT; without that, a paint message
  // would still be waiting here.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  auto log = win32sim::drawingLog(hv(w), false);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].op, "erase");
  EXPECT_EQ(log[0].color, 0x00FFFFFFu);
  // The window is 60 wide after SetWindowPos, and the border takes one pixel on each side: 60 - 2
  // = 58.
  EXPECT_EQ(log[0].rect.right, 58) << "client area inside the border";
  EXPECT_EQ(seenMessages(w).back(), UINT(WM_PAINT));
}

// The update region as a rectangle: invalidations add up, ValidateRect takes
// a whole side off, and BeginPaint erases (when asked) and validates.
TEST_F(Sim, UpdateRegionAccumulatesAndBeginPaintValidates) {
  registerClass(kClass, RecordingProc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  HWND w = createWindow({0, 0, 100, 80}, 0, WS_POPUP | WS_VISIBLE);
  // A window created visible starts with something to paint, so that is removed before the empty
  // state is checked.
  ASSERT_TRUE(ValidateRect(w, nullptr));
  // Filled with ones so that the zeros checked below must have been written by GetUpdateRect.
  RECT u{1, 1, 1, 1};
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
  EXPECT_EQ(u.right, 0) << "an empty update region reads as all zeros";
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));

  struct Case {
    const char* what;
    std::vector<RECT> invalidate;
    const RECT* validate;
    RECT expected;
  };
  // topStrip spans the full width of {0, 10, 100, 50} and so moves its top to 20. middle reaches
  // no side of the region and changes nothing. wide is larger than the client area: as an
  // invalidation it is clipped, as a validation it removes everything.
  const RECT topStrip{0, 0, 100, 20}, middle{40, 30, 50, 40}, wide{-50, -50, 500, 500};
  const Case cases[] = {
      {"two rectangles give their bounds",
       {{10, 10, 20, 20}, {50, 30, 60, 70}},
       nullptr,
       {10, 10, 60, 70}},
      {"clipped to the client area", {wide}, nullptr, {0, 0, 100, 80}},
      {"a whole side taken off", {{0, 10, 100, 50}}, &topStrip, {0, 20, 100, 50}},
      {"a hole leaves the bounds", {{0, 0, 100, 80}}, &middle, {0, 0, 100, 80}},
      {"all of it taken off", {{10, 10, 20, 20}}, &wide, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty region; otherwise the rectangles of the case before would
    // widen the bounds.
    ValidateRect(w, nullptr);
    for (const RECT& r : c.invalidate) InvalidateRect(w, &r, FALSE);
    if (c.validate) ValidateRect(w, c.validate);
    RECT got{};
    // The one case that leaves nothing is the only one with right = 0, so that value marks the
    // empty region.
    const bool empty = c.expected.right == 0;
    EXPECT_EQ(GetUpdateRect(w, &got, FALSE), empty ? FALSE : TRUE) << c.what;
    EXPECT_EQ(got.left, c.expected.left) << c.what;
    EXPECT_EQ(got.top, c.expected.top) << c.what;
    EXPECT_EQ(got.right, c.expected.right) << c.what;
    EXPECT_EQ(got.bottom, c.expected.bottom) << c.what;
    EXPECT_EQ(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE) != FALSE, !empty)
        << c.what << ": WM_PAINT while the region is not empty";
  }

  // Erase asked for one part erases the whole; BeginPaint sends it with the
  // paint DC, reports the region and leaves it valid.
  ValidateRect(w, nullptr);
  win32sim::clearDrawingLogs();
  // Only b asks for an erase. The bounds of both are {0, 0, 30, 30}, hence rcPaint.right of 30
  // below.
  const RECT a{0, 0, 10, 10}, b{20, 20, 30, 30};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, TRUE);
  // Counted right before BeginPaint, so exactly one more message afterwards means that it sent the
  // erase itself and nothing else.
  const size_t before = seenMessages(w).size();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ps.hdc, dc);
  // RecordingProc passes WM_ERASEBKGND on to DefWindowProcW, which fills with the class brush and
  // reports the erase as done.
  EXPECT_FALSE(ps.fErase) << "the class brush erased";
  EXPECT_EQ(ps.rcPaint.right, 30);
  auto after = seenMessages(w);
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back(), UINT(WM_ERASEBKGND));
  // The wParam of WM_ERASEBKGND is the DC to erase into, here the same one BeginPaint returned.
  EXPECT_EQ(seen.back().wParam, WPARAM(dc));
  // The region is already empty between BeginPaint and EndPaint, so an invalidation made while
  // painting would count as new.
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
  RECT fill{0, 0, 5, 5};
  FillRect(dc, &fill, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  EXPECT_EQ(ReleaseDC(w, dc), 0) << "EndPaint releases a paint DC";
  EXPECT_TRUE(EndPaint(w, &ps));
  EXPECT_EQ(win32sim::counts().dcs, 0);
  auto log = win32sim::drawingLog(hv(w), false);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].op, "erase") << "the erase comes before what the paint draws";
  EXPECT_EQ(log[1].op, "fillRect");

  // A window that leaves the erase undone is told so in fErase; without an
  // erase asked for none is sent.
  overrideMsg = WM_ERASEBKGND;
  // RecordingProc now answers WM_ERASEBKGND with 0 and skips DefWindowProcW, so the class brush is
  // not used. The override stays on until the end of the test.
  overrideResult = 0;
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  BeginPaint(w, &ps);
  EXPECT_TRUE(ps.fErase);
  EndPaint(w, &ps);
  // The erase refused above is not carried over to this paint: this call asks for none, so fErase
  // is false and no message is sent.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE);
  const size_t quiet = seenMessages(w).size();
  BeginPaint(w, &ps);
  EXPECT_FALSE(ps.fErase);
  EndPaint(w, &ps);
  EXPECT_EQ(seenMessages(w).size(), quiet);

  // GetUpdateRect with bErase erases now; RDW_NOERASE drops a pending erase.
  InvalidateRect(w, nullptr, TRUE);
  // The last argument makes GetUpdateRect send WM_ERASEBKGND at once, before any BeginPaint. The
  // override refuses it, so the erase is still owed when painting begins.
  EXPECT_TRUE(GetUpdateRect(w, nullptr, TRUE));
  EXPECT_EQ(seenMessages(w).back(), UINT(WM_ERASEBKGND));
  BeginPaint(w, &ps);
  EXPECT_TRUE(ps.fErase) << "the erase GetUpdateRect sent was left undone";
  EndPaint(w, &ps);
  InvalidateRect(w, nullptr, TRUE);
  RedrawWindow(w, nullptr, nullptr, RDW_NOERASE);
  // Taken after the pending erase was dropped; the paint that follows must add no message.
  const size_t noErase = seenMessages(w).size();
  BeginPaint(w, &ps);
  EndPaint(w, &ps);
  EXPECT_EQ(seenMessages(w).size(), noErase);
  DestroyWindow(w);
}

TEST_F(Sim, MonitorLookupHonoursItsFlags) {
  win32sim::setMonitors({{{-1920, 0, 0, 1080}, win32sim::Rect{-1920, 0, 0, 1040}, false},
                         {{0, 0, 2560, 1440}, std::nullopt, true}});
  auto list = win32sim::listMonitors();
  // The primary monitor was given second but is listed first, so the order of setMonitors cannot
  // be used as an index here.
  ASSERT_EQ(list.size(), 2u);
  HMONITOR primary = reinterpret_cast<HMONITOR>(list[0].handle);
  HMONITOR left = reinterpret_cast<HMONITOR>(list[1].handle);
  struct Case {
    POINT pt;
    DWORD flags;
    HMONITOR expected;
  };
  // Right edges are exclusive, so x = -1 belongs to the left monitor and x = 0 to the primary one.
  // (5, 2000) lies below both and (-3000, 5) left of both, so there the flag decides the answer.
  const Case cases[] = {
      {{-1, 5}, MONITOR_DEFAULTTONULL, left},       {{0, 5}, MONITOR_DEFAULTTONULL, primary},
      {{5, 2000}, MONITOR_DEFAULTTONULL, nullptr},  {{5, 2000}, MONITOR_DEFAULTTOPRIMARY, primary},
      {{-3000, 5}, MONITOR_DEFAULTTONEAREST, left}, {{-3000, 5}, MONITOR_DEFAULTTOPRIMARY, primary},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MonitorFromPoint(c.pt, c.flags), c.expected) << c.pt.x << "," << c.pt.y;

  MONITORINFO mi{};
  // The structure is zeroed, so cbSize is 0 and the call must refuse it; the next line sets the
  // size the call requires.
  EXPECT_FALSE(GetMonitorInfoW(left, &mi)) << "cbSize not set";
  mi.cbSize = sizeof(mi);
  ASSERT_TRUE(GetMonitorInfoW(left, &mi));
  EXPECT_EQ(mi.rcMonitor.left, -1920);
  EXPECT_EQ(mi.rcWork.bottom, 1040);
  EXPECT_EQ(mi.dwFlags, 0u);
  ASSERT_TRUE(GetMonitorInfoW(primary, &mi));
  EXPECT_EQ(mi.dwFlags, DWORD(MONITORINFOF_PRIMARY));
  EXPECT_EQ(mi.rcWork.bottom, 1440) << "work area defaults to the monitor";
  // 4 bytes of size, two rectangles of 16 and 4 bytes of flags make 40. Code that fills the
  // structure by offset depends on this layout.
  EXPECT_EQ(sizeof(MONITORINFO), 40u);
}

TEST_F(Sim, CursorsLoadFromTheModuleThatCarriesThem) {
  HMODULE carrier = nullptr;
  // Finds the module by an address inside it, here that of resourceModuleAnchor. The reference
  // count is left unchanged, so the handle needs no FreeLibrary.
  ASSERT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&resourceModuleAnchor), &carrier));
  HINSTANCE addon = carrier;
  HCURSOR a = LoadCursorW(addon, MAKEINTRESOURCEW(1010));
  HCURSOR b = LoadCursorW(addon, MAKEINTRESOURCEW(1010));
  ASSERT_NE(a, nullptr);
  // Loading one resource twice gives two cursors, and each has to be destroyed on its own.
  EXPECT_NE(a, b);
  struct Elsewhere {
    const char* what;
    HINSTANCE module;
    uintptr_t id;
  };
  for (const Elsewhere& c :
       {Elsewhere{"the host executable", GetModuleHandleW(nullptr), 1010},
        Elsewhere{"the layer's own module",
                  reinterpret_cast<HINSTANCE>(win32sim::moduleHandles().addon), 1010},
        Elsewhere{"an id the module does not carry", addon, 1011}}) {
    // Cleared first so that an error left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(LoadCursorW(c.module, MAKEINTRESOURCEW(c.id)), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND)) << c.what;
  }
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
  // Only a and b count; the arrow loaded with a null module is not among them.
  EXPECT_EQ(win32sim::counts().cursors, 2u);

  // SetCursor returns the cursor it replaces: none at first, then a.
  EXPECT_EQ(SetCursor(a), nullptr);
  EXPECT_EQ(SetCursor(b), a);
  auto current = win32sim::currentCursor();
  EXPECT_EQ(current.handle, uintptr_t(b));
  EXPECT_EQ(current.resource, 1010u);
  EXPECT_TRUE(DestroyCursor(a));
  EXPECT_FALSE(DestroyCursor(a));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_CURSOR_HANDLE));
  DestroyCursor(b);
  EXPECT_EQ(win32sim::counts().cursors, 0u);

  // The rule is tied to the resource by its number written as "#1010", so the load that worked at
  // the start of the test now fails.
  win32sim::failNext("LoadCursorW", 1, 0, std::string("#1010"), std::nullopt);
  EXPECT_EQ(LoadCursorW(addon, MAKEINTRESOURCEW(1010)), nullptr);
}

}  // namespace

namespace dpicalls {

using DpiForWindowFn = UINT(WINAPI*)(HWND);
using MetricsForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

// Looks the function up at run time, as code does that must also run where the export does not
// exist. A null result is therefore a valid answer, and the tests check for it.
template <typename Fn>
Fn user32(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace dpicalls

// A window's DPI follows the awareness of the thread that made it and, when
// that is per-monitor, the monitor that holds most of the window.
TEST_F(Sim, DpiForWindowFollowsAwarenessAndMonitor) {
  using namespace dpicalls;
  // The first monitor has 0 for its DPI and takes the desktop's 144 set below; the second has its
  // own 192.
  win32sim::setMonitors({{{0, 0, 1920, 1080}, std::nullopt, true, 0},
                         {{1920, 0, 3840, 1080}, std::nullopt, false, 192}});
  win32sim::setDpi({144, -1, win32sim::DpiCall::V2});
  auto dpiFor = user32<DpiForWindowFn>("GetDpiForWindow");
  auto setContext = user32<SetContextFn>("SetThreadDpiAwarenessContext");
  ASSERT_NE(dpiFor, nullptr);
  registerClass();
  struct Case {
    DPI_AWARENESS_CONTEXT context;
    RECT rect;
    UINT expected;
  };
  // An unaware window reads 96 wherever it is. A system-aware one reads the desktop's 144 even on
  // the 192 monitor. The window from 1900 to 2100 has 20 columns on the left monitor and 180 on
  // the right, so it reads 192.
  const Case cases[] = {
      {DPI_AWARENESS_CONTEXT_UNAWARE, {100, 100, 200, 200}, 96},
      {DPI_AWARENESS_CONTEXT_SYSTEM_AWARE, {2000, 100, 2100, 200}, 144},
      {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, {100, 100, 200, 200}, 144},
      {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, {1900, 100, 2100, 200}, 192},   // most on the right
      {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, {2500, 10, 2500, 10}, 192},  // empty: its corner
  };
  for (const auto& c : cases) {
    // The awareness is in force only while the window is created. The thread is back to its
    // previous one when the DPI is read, so the window must have kept its own.
    DPI_AWARENESS_CONTEXT previous = setContext(c.context);
    HWND w = createWindow(c.rect);
    setContext(previous);
    EXPECT_EQ(dpiFor(w), c.expected) << c.rect.left << "," << c.rect.right;
    DestroyWindow(w);
  }
  EXPECT_EQ(dpiFor(reinterpret_cast<HWND>(uintptr_t(77))), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  // DpiCall::None takes the DPI exports away, so the same lookups that worked before now give
  // null.
  win32sim::setDpi({96, -1, win32sim::DpiCall::None});
  EXPECT_EQ(user32<DpiForWindowFn>("GetDpiForWindow"), nullptr);
  EXPECT_EQ(user32<MetricsForDpiFn>("SystemParametersInfoForDpi"), nullptr);
}

// The message font of a DPI, created and selected, scales the text metric;
// it cannot be deleted while a DC holds it.
TEST_F(Sim, MessageFontOfADpiScalesTheTextMetric) {
  using namespace dpicalls;
  auto metricsFor = user32<MetricsForDpiFn>("SystemParametersInfoForDpi");
  ASSERT_NE(metricsFor, nullptr);
  NONCLIENTMETRICSW metrics{};
  // One byte short, to show that the size must match exactly.
  metrics.cbSize = sizeof metrics - 1;
  EXPECT_FALSE(metricsFor(SPI_GETNONCLIENTMETRICS, 0, &metrics, 0, 96)) << "wrong cbSize";
  registerClass();
  HWND w = createWindow();
  HDC dc = GetDC(w);
  struct Case {
    UINT dpi;
    LONG height, width, lineHeight;
  };
  // Everything grows with dpi / 96. At 144 the height is -12 * 1.5 = -18, a character is 8 * 1.5 =
  // 12 wide, so the 11 characters, trailing space included, take 132, and a line takes 16 * 1.5 =
  // 24.
  for (const Case& c : {Case{96, -12, 88, 16}, Case{144, -18, 132, 24}, Case{192, -24, 176, 32}}) {
    metrics = NONCLIENTMETRICSW{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(metricsFor(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, c.dpi));
    EXPECT_EQ(metrics.lfMessageFont.lfHeight, c.height);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HGDIOBJ previous = SelectObject(dc, font);
    ASSERT_NE(previous, nullptr);
    RECT r{0, 0, 1000, 1000};
    DrawTextW(dc, L"0xFFFFFFFF ", -1, &r, DT_CALCRECT);
    EXPECT_EQ(r.right, c.width) << c.dpi;
    EXPECT_EQ(r.bottom, c.lineHeight) << c.dpi;
    RECT line{0, 0, 200, 40};
    // A real draw, which is logged with the height of the selected font. The measuring calls log
    // nothing, so the list below has exactly one height for each DPI.
    DrawTextW(dc, L"x", -1, &line, DT_CENTER);
    EXPECT_FALSE(DeleteObject(font)) << "still selected";
    // The earlier font goes back into the DC first; only then can this one be deleted.
    EXPECT_EQ(SelectObject(dc, previous), font);
    EXPECT_TRUE(DeleteObject(font));
  }
  // The font selected before the loop is back, so ten characters are 8 wide each again.
  RECT plain{0, 0, 1000, 1000};
  DrawTextW(dc, L"0xFFFFFFFF", -1, &plain, DT_CALCRECT);
  EXPECT_EQ(plain.right, 80) << "the system font keeps the plain metric";
  std::vector<int32_t> heights;
  for (const auto& r : win32sim::drawingLog(reinterpret_cast<uintptr_t>(w), false))
    if (r.op == "drawText") heights.push_back(r.fontHeight);
  EXPECT_EQ(heights, (std::vector<int32_t>{-12, -18, -24}));
  EXPECT_EQ(win32sim::counts().gdiObjects, 0u);
  ReleaseDC(w, dc);
}

TEST_F(Sim, WindowsShowWhatBlitsAndBrushesDrawIntoThem) {
  ASSERT_NE(registerClass(), 0);
  HWND w = createWindow({10, 10, 20, 16});  // a 10 x 6 client area
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  // Four pixels wide and 32 bits deep. The negative height makes it top-down, so row 0 is the
  // upper of the two rows.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ stock = SelectObject(memory, dib);
  ASSERT_NE(stock, nullptr);
  // Brushes fill a memory DC's bitmap (clipped to it) and draw no log.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT all = {-5, -5, 50, 50};
  EXPECT_EQ(FillRect(memory, &all, red), 1);
  // Right and bottom are exclusive, so this covers the single pixel (3, 1).
  RECT corner = {3, 1, 4, 2};
  EXPECT_EQ(FillRect(memory, &corner, blue), 1);
  EXPECT_EQ(win32sim::bitmapPixel(reinterpret_cast<uintptr_t>(dib), 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(win32sim::bitmapPixel(reinterpret_cast<uintptr_t>(dib), 3, 1), RGB(0, 0, 255));
  HDC dc = GetDC(w);
  // Partly off the source and off the window: only what lies on both.
  ASSERT_TRUE(BitBlt(dc, 7, 1, 4, 2, memory, 0, 0, SRCCOPY));
  // The frame is one pixel thick and lies inside the rectangle, so this 3 x 3 square keeps its
  // middle pixel at column 1, row 4.
  RECT frame = {0, 3, 3, 6};
  EXPECT_EQ(FrameRect(dc, &frame, blue), 1);
  bool found = false;
  std::vector<uint32_t> pixels = win32sim::windowPixels(hv(w), {0, 0, 10, 6}, &found);
  ASSERT_TRUE(found);
  const uint32_t R = RGB(255, 0, 0), B = RGB(0, 0, 255);
  // The blit starts at column 7, row 1, so of its four columns 7 to 9 fit in the client area, on
  // rows 1 and 2. Pixels that were not drawn read 0.
  const std::vector<uint32_t> expected = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
      0, 0, 0, 0, 0, 0, 0, R, R, R,  //
      0, 0, 0, 0, 0, 0, 0, R, R, R,  //
      B, B, B, 0, 0, 0, 0, 0, 0, 0,  //
      B, 0, B, 0, 0, 0, 0, 0, 0, 0,  //
      B, B, B, 0, 0, 0, 0, 0, 0, 0,
  };
  // The source's last column (its blue pixel among them) falls off the window.
  EXPECT_EQ(pixels, expected);
  // Off the client area reads black; an unknown window reads nothing.
  EXPECT_EQ(win32sim::windowPixels(hv(w), {9, 5, 11, 6}, &found), (std::vector<uint32_t>{0, 0}));
  win32sim::windowPixels(0x7777, {0, 0, 1, 1}, &found);
  EXPECT_FALSE(found);
  ReleaseDC(w, dc);
  DeleteObject(red);
  DeleteObject(blue);
  // The bitmap the DC came with is put back first, since a bitmap cannot be deleted while a DC
  // holds it.
  SelectObject(memory, stock);
  DeleteDC(memory);
  DeleteObject(dib);
  ReleaseDC(nullptr, screen);
}

TEST_F(Sim, TextColorAndBackgroundModeAreKeptPerDc) {
  ASSERT_NE(registerClass(), 0);
  HWND w = createWindow();
  HDC dc = GetDC(w);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  // 7 is not a background mode; the call reports failure with 0 rather than a previous mode.
  EXPECT_EQ(SetBkMode(dc, 7), 0);
  // Each call returns the color it replaces, so the first one shows that a new DC starts with
  // black.
  EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), RGB(1, 2, 3));
  // Black is 0 and a valid previous color, so failure needs the separate value CLR_INVALID.
  EXPECT_EQ(SetTextColor(reinterpret_cast<HDC>(0x999), 0), CLR_INVALID);
  RECT r = {0, 0, 50, 20};
  DrawTextW(dc, L"ab", -1, &r, DT_SINGLELINE);
  auto log = win32sim::drawingLog(hv(w), false);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().op, "drawText");
  // The log keeps the color that was set when the text was drawn, here the second one.
  EXPECT_EQ(log.back().color, RGB(4, 5, 6));
  ReleaseDC(w, dc);
}
