// Memory DCs, DIB sections, BitBlt, monitor enumeration and per-thread DPI
// awareness.
#include <thread>

#include "sim-fixture.h"

using namespace simtest;

namespace {

// The bits pointer leads to the pixel memory of the bitmap itself. It is valid until the bitmap is
// deleted, and the caller has to delete it.
HBITMAP makeDib(HDC dc, LONG width, LONG height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // The sign sets the order of rows in memory: negative puts the top row first, positive the
  // bottom row.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

// The function is looked up by name at each call because the simulated platform may not offer it.
// The result is then null and has to be tested before use.
SetContextFn setContextFn() {
  FARPROC proc = GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext");
  return reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(proc));
}

TEST_F(Sim, ScreenCopiesFillDibSectionsWithWhatTheScreenShows) {
  // Together the monitors span x -100 to 200, but the left one is only 50 rows high. That leaves
  // an area below it which belongs to no monitor.
  win32sim::setMonitors(
      {{{-100, 0, 0, 50}, std::nullopt, false}, {{0, 0, 200, 100}, std::nullopt, true}});
  win32sim::setScreenColor(0x00112233);
  // A COLORREF holds blue, green and red from high to low, so this is red 0x12, green 0x34 and
  // blue 0x56. In the bitmap's memory the same pixel reads 0x00123456.
  win32sim::fillScreen({-10, 10, 10, 20}, 0x00563412);
  win32sim::setUnreadable({50, 50, 60, 60});
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  ASSERT_NE(memory, nullptr);
  for (LONG height : {-100L, 100L}) {  // top-down, then bottom-up rows
    void* bits = nullptr;
    HBITMAP dib = makeDib(screen, 300, height, &bits);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    // The returned stock bitmap must be kept: selecting it back is what frees the section for
    // deletion.
    HGDIOBJ stock = SelectObject(memory, dib);
    ASSERT_NE(stock, nullptr);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 300, 100, screen, -100, 0, SRCCOPY | CAPTUREBLT));
    struct Case {
      int x, y;  // in the bitmap; the screen point is (x - 100, y)
      COLORREF expected;
    };
    const Case cases[] = {
        {0, 0, 0x00112233},    {95, 15, 0x00563412}, {109, 15, 0x00563412},
        {110, 15, 0x00112233}, {50, 60, 0},  // below the left monitor: on no monitor
        {155, 55, 0},                        // unreadable copies as black
        {299, 99, 0x00112233},
    };
    for (const auto& c : cases) {
      // GetPixel counts y from the top whatever the row order in memory, so the same cases hold
      // for both heights.
      EXPECT_EQ(GetPixel(memory, c.x, c.y), c.expected)
          << c.x << "," << c.y << " height " << height;
      EXPECT_EQ(win32sim::bitmapPixel(reinterpret_cast<uintptr_t>(dib), c.x, c.y), c.expected);
    }
    // The bits are the platform's layout: 0x00RRGGBB, rows top-down or bottom-up.
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // Screen row 15 is memory row 15 when top-down and row 84 when bottom-up.
    size_t row = height < 0 ? 15 : 100 - 1 - 15;
    EXPECT_EQ(pixels[row * 300 + 95], 0x00123456u);
    EXPECT_FALSE(DeleteObject(dib)) << "still selected";
    EXPECT_EQ(SelectObject(memory, stock), dib);
    EXPECT_TRUE(DeleteObject(dib));
  }
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_FALSE(DeleteDC(memory));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  // Counting what is left at the end shows that each DC, bitmap and pixel buffer of the two rounds
  // was given back.
  auto c = win32sim::counts();
  EXPECT_EQ(c.dcs, 0u);
  EXPECT_EQ(c.gdiObjects, 0u);
  EXPECT_EQ(c.bitmapBytes, 0u);
}

TEST_F(Sim, BitBltFromAMemoryDcIntoAWindowIsLogged) {
  registerClass();
  HWND w = createWindow();
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP dib = makeDib(screen, 40, -30, &bits);
  HGDIOBJ stock = SelectObject(memory, dib);
  HDC own = GetDC(w);
  // The source starts at (5, 7) in the bitmap and the target at the window's origin. The log must
  // keep both, along with which bitmap was selected.
  EXPECT_TRUE(BitBlt(own, 0, 0, 20, 10, memory, 5, 7, SRCCOPY));
  EXPECT_FALSE(BitBlt(own, 0, 0, 20, 10, memory, 5, 7, 0x00EE0086)) << "only SRCCOPY";
  EXPECT_EQ(ReleaseDC(w, memory), 0) << "memory DCs go with DeleteDC";
  auto log = win32sim::drawingLog(hv(w), false);
  // One entry means that the refused copy left no trace.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].op, "bitBlt");
  EXPECT_EQ(log[0].rect.right, 20);
  EXPECT_EQ(log[0].rect.bottom, 10);
  EXPECT_EQ(log[0].bitmap, reinterpret_cast<uintptr_t>(dib));
  EXPECT_EQ(log[0].srcX, 5);
  EXPECT_EQ(log[0].srcY, 7);
  ReleaseDC(w, own);
  SelectObject(memory, stock);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Each injected failure is used up by one call. The same call is then repeated and must work, so
// the later steps have real objects to use.
TEST_F(Sim, CopyCallsFailAsInjected) {
  HDC screen = GetDC(nullptr);
  win32sim::failNext("CreateCompatibleDC", 1, 0, std::nullopt, 8);
  EXPECT_EQ(CreateCompatibleDC(screen), nullptr);
  EXPECT_EQ(GetLastError(), 8u);
  HDC memory = CreateCompatibleDC(screen);
  win32sim::failNext("CreateDIBSection", 1, 0, std::nullopt, 14);
  // The pointer starts out non-null so that the null check below proves the failing call cleared
  // it.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(makeDib(screen, 10, 10, &bits), nullptr);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(GetLastError(), 14u);
  EXPECT_EQ(makeDib(screen, 0, 10, &bits), nullptr) << "no width";
  HBITMAP dib = makeDib(screen, 10, 10, &bits);
  win32sim::failNext("SelectObject", 1, 0, std::nullopt, 87);
  EXPECT_EQ(SelectObject(memory, dib), nullptr);
  // The failed selection changed nothing, so this call still returns the stock bitmap.
  HGDIOBJ stock = SelectObject(memory, dib);
  win32sim::failNext("BitBlt", 1, 0, std::nullopt, 6);
  EXPECT_FALSE(BitBlt(memory, 0, 0, 10, 10, screen, 0, 0, SRCCOPY));
  EXPECT_EQ(GetLastError(), 6u);
  SelectObject(memory, stock);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(win32sim::counts().gdiObjects, 0u);
}

// A pointer to this travels through the LPARAM of EnumDisplayMonitors. The default limit lies far
// above the two monitors of the test, so nothing stops early unless asked to.
struct EnumSeen {
  std::vector<RECT> rects;
  int stopAfter = 100;
};

BOOL CALLBACK collectMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
  auto* seenRects = reinterpret_cast<EnumSeen*>(data);
  seenRects->rects.push_back(*rect);
  // The current monitor is already counted here, so with stopAfter 1 the first call returns FALSE.
  return int(seenRects->rects.size()) < seenRects->stopAfter;
}

TEST_F(Sim, UnawareThreadsSeeLogicalCoordinatesAtHighDpi) {
  win32sim::setMonitors(
      {{{0, 0, 1920, 1080}, std::nullopt, true}, {{-1920, 0, 0, 1080}, std::nullopt, false}});
  // At 144 DPI the scale is 144 / 96 = 1.5. The -1 makes the process unaware, so positions it
  // reads are divided by 1.5 and those it sets are multiplied.
  win32sim::setDpi({144, -1, win32sim::DpiCall::V2});
  win32sim::mouseMove(640, 400);
  registerClass();

  POINT pt;
  ASSERT_TRUE(GetCursorPos(&pt));
  // 640 / 1.5 is 426.7 and 400 / 1.5 is 266.7, both rounded to the nearest pixel.
  EXPECT_EQ(pt.x, 427);
  EXPECT_EQ(pt.y, 267);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  HMONITOR left = MonitorFromPoint({-100, 10}, MONITOR_DEFAULTTONULL);
  ASSERT_TRUE(GetMonitorInfoW(left, &mi));
  EXPECT_EQ(mi.rcMonitor.left, -1280);
  EXPECT_EQ(mi.rcMonitor.right, 0);
  EXPECT_EQ(mi.rcMonitor.bottom, 720);
  EnumSeen all;
  ASSERT_TRUE(
      EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&all)));
  ASSERT_EQ(all.rects.size(), 2u);
  EXPECT_EQ(all.rects[0].right, 1280);
  EXPECT_EQ(all.rects[1].left, -1280);
  EnumSeen first;
  first.stopAfter = 1;
  EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&first));
  EXPECT_EQ(first.rects.size(), 1u) << "a callback returning FALSE stops the enumeration";

  HWND w = createWindow({100, 100, 200, 150});
  // The logical span x 200 to 600 becomes 300 to 900 in physical pixels.
  SetWindowPos(w, HWND_TOP, 200, 100, 400, 200, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  auto info = win32sim::windowInfo(hv(w));
  EXPECT_EQ(info->rect.left, 300) << "kept in physical pixels";
  EXPECT_EQ(info->rect.right, 900);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.right, 600);
  // The point is logical as well: (250, 150) stands for the physical (375, 225), which is inside
  // the window.
  EXPECT_EQ(WindowFromPoint({250, 150}), w);

  // Per-monitor aware: physical pixels; the previous context comes back.
  SetContextFn set = setContextFn();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2), DPI_AWARENESS_CONTEXT_UNAWARE);
  ASSERT_TRUE(GetCursorPos(&pt));
  EXPECT_EQ(pt.x, 640);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(win32sim::threadDpiAwareness(GetCurrentThreadId()), -4);
  // Another thread starts with the process's awareness.
  int other = 0;
  // The join comes before other is read, so the value is complete and no two threads touch it at
  // once. The new thread sees 427 while this one sees 640.
  std::thread([&] {
    POINT p;
    GetCursorPos(&p);
    other = p.x;
  }).join();
  EXPECT_EQ(other, 427);
  EXPECT_EQ(set(DPI_AWARENESS_CONTEXT_UNAWARE), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // An unknown context is refused with null. A successful call returns the previous context, so
  // null is a clear sign of failure.
  EXPECT_EQ(set(reinterpret_cast<DPI_AWARENESS_CONTEXT>(intptr_t(-9))), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_INVALID_PARAMETER));
}

TEST_F(Sim, PlatformsOfferThePerThreadCallOrNot) {
  // Here the function exists but does not know the V2 context, so finding it is no proof that V2
  // works.
  win32sim::setDpi({144, -1, win32sim::DpiCall::V1Only});
  SetContextFn set = setContextFn();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_INVALID_PARAMETER));
  // The previous context is still unaware, which shows that the refused V2 call changed nothing.
  // Falling back to the older context then succeeds.
  EXPECT_EQ(set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE), DPI_AWARENESS_CONTEXT_UNAWARE);

  // The process itself is per-monitor aware here, so physical positions arrive without any
  // per-thread call.
  win32sim::setDpi({144, -3, win32sim::DpiCall::None});
  EXPECT_EQ(setContextFn(), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_PROC_NOT_FOUND));
  win32sim::mouseMove(600, 300);
  POINT pt;
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, 600) << "an aware process sees physical pixels";
}

}  // namespace

TEST_F(Sim, DragDistanceScalesWithTheDpiAskedFor) {
  using MetricsForDpiFn = int(WINAPI*)(int, UINT);
  auto metricsForDpi = reinterpret_cast<MetricsForDpiFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  ASSERT_NE(metricsForDpi, nullptr);
  struct Case {
    UINT dpi;
    int expected;
  };
  // The distance is 4 at 96 DPI and grows in proportion: 4 * 120 / 96 = 5, and 8 at 192.
  for (const Case c : {Case{96, 4}, Case{120, 5}, Case{144, 6}, Case{192, 8}}) {
    EXPECT_EQ(metricsForDpi(SM_CXDRAG, c.dpi), c.expected) << c.dpi;
    EXPECT_EQ(metricsForDpi(SM_CYDRAG, c.dpi), c.expected) << c.dpi;
  }
  // Clearing the error first makes sure that the code read below was set by this call.
  SetLastError(0);
  EXPECT_EQ(metricsForDpi(SM_CXDRAG, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // GetSystemMetrics: the desktop's DPI to an aware thread, 96 to an unaware one.
  win32sim::setDpi({144, -1, win32sim::DpiCall::V2});
  EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 4);
  // This switches the thread to per-monitor awareness (V2). The process stays unaware, yet the
  // metric rises from 4 to 6 because it follows the calling thread.
  ASSERT_NE(setContextFn()(reinterpret_cast<DPI_AWARENESS_CONTEXT>(-4)), nullptr);
  EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 6);
  // Without the per-thread DPI calls there is no GetSystemMetricsForDpi.
  win32sim::setDpi({144, -1, win32sim::DpiCall::None});
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi"), nullptr);
}
