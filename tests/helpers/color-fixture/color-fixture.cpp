// color-fixture: a plain Win32 test program for the picker.
//
//   color-fixture.exe LEFT,TOP,WIDTH,HEIGHT,RRGGBB [...]
//       Shows one popup window per argument, painted with that color (disabled,
//       so that it never becomes the active window); for the color "pattern"
//       every pixel differs from its neighbours: at client point (x, y) it is
//       red (40 x) mod 256, green (40 y) mod 256, blue (20 (x + y) + 128) mod 256
//       (and <rrggbb> below is the pattern's color at the window's centre).
//       With ",app" after the color the window is an application's instead:
//       enabled and activated by a click, as another program's window would
//       be, and it counts the button and key messages it gets.
//       Then prints for each window
//           window <index> <left> <top> <right> <bottom> <rrggbb> <read>
//       where <read> is the color GetPixel reads back from the screen at the
//       window's centre (or "invalid"), then a line "ready". Then answers
//       query lines on standard input, one line each:
//           at X Y        -> at X Y <class under the point|-> <rrggbb|invalid>
//           foreground    -> foreground <class of the foreground window|->
//           find CLASS    -> find CLASS visible|hidden L T R B, or find CLASS none
//           cursor        -> cursor X Y (GetCursorPos), or cursor none
//           monitor X Y   -> monitor L T R B (rcMonitor of the monitor there), or monitor none
//           measure TEXT  -> measure W H (DrawTextW DT_CALCRECT in a window DC's default font)
//           measure-message TEXT -> measure-message W H, the same in the system's
//                            message font at the windows' DPI (TEXT: the rest of the line)
//           dpi           -> dpi N (LOGPIXELSX of the screen)
//           monitors      -> monitors L T R B PRIMARY ... (EnumDisplayMonitors, rcMonitor; PRIMARY 1 or 0)
//           input         -> input BUTTONS KEYS ACTIVATIONS: the button messages,
//                            key-down messages and activations by a click
//                            (WM_MOUSEACTIVATE) the ",app" windows have had
//           awareness CLASS -> awareness CLASS unaware|system|per-monitor|per-monitor-v2|unknown:
//                            the DPI awareness that the thread creating the first
//                            top-level window of that class had, as
//                            creation-awareness.node marked it; or awareness CLASS none
//       The program makes itself per-monitor DPI aware first, so that the
//       windows, points and pixels above are physical pixels at any scale.
//       Any other line, or the end of standard input, ends the program.
//
//   color-fixture.exe --handle-count PID
//       Prints "handles <n> gdi <n> user <n> source <call>" for that process,
//       or "error <call> <code>".
//
//   color-fixture.exe --cursor-info MODULE GROUP_ID
//       Loads MODULE as a data file, builds the cursor of the given cursor
//       group through the system and prints
//           cursor <width> <height> <hotspot-x> <hotspot-y>
//       or "error <call> <code>".
//
//   color-fixture.exe --capture-cost N
//       Per-monitor aware, times N rounds of what the picker does (for the
//       benchmark) and prints medians and maxima in microseconds:
//           screen <width> <height> <bytes> <median> <max>   one copy of the virtual screen
//           monitor <i> <width> <height> <bytes> <median> <max>   one copy of monitor i alone
//           getpixel <median> <max>       GetDC + GetPixel + ReleaseDC of one screen pixel
//           copyread <median> <max>       one pixel read from the copy's bits
//       or "error <call> <code>".

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const wchar_t kClassName[] = L"color_fixture_cls";
const DWORD kReadyTimeoutMs = 10000;

struct FixtureWindow {
  RECT rect;
  COLORREF color;
  HWND hwnd;
  bool pattern;
  bool app = false;
};

// What the application windows have had (their thread only writes, the
// query thread only reads).
volatile LONG appButtons = 0;
volatile LONG appKeys = 0;
volatile LONG appClickActivations = 0;

COLORREF patternColor(int x, int y) {
  return RGB((x * 40) & 0xFF, (y * 40) & 0xFF, ((x + y) * 20 + 128) & 0xFF);
}

// Paints the pattern through a DIB section, one pixel each.
void paintPattern(HDC dc, int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(dc);
  if (bitmap && bits && memory) {
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        COLORREF c = patternColor(x, y);
        pixels[size_t(y) * size_t(width) + size_t(x)] =
            (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
      }
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
  }
  if (memory) DeleteDC(memory);
  if (bitmap) DeleteObject(bitmap);
}

DWORD mainThreadId = 0;
HWND measureWindow = nullptr;

bool parseColorArg(const char* text, FixtureWindow* out);

bool parseWindowArg(const char* text, FixtureWindow* out) {
  const size_t length = std::strlen(text);
  if (length > 4 && std::strcmp(text + length - 4, ",app") == 0 && length < 64) {
    char color[64];
    std::memcpy(color, text, length - 4);
    color[length - 4] = 0;
    if (!parseColorArg(color, out)) return false;
    out->app = true;
    return true;
  }
  return parseColorArg(text, out);
}

bool parseColorArg(const char* text, FixtureWindow* out) {
  int left = 0, top = 0, width = 0, height = 0;
  char hex[7] = {};
  char tail = 0;
  char word[8] = {};
  if (std::sscanf(text, "%d,%d,%d,%d,%7[a-z]%c", &left, &top, &width, &height, word, &tail) == 5 &&
      std::strcmp(word, "pattern") == 0 && width > 0 && height > 0) {
    out->rect = {left, top, left + width, top + height};
    out->color = patternColor(width / 2, height / 2);
    out->hwnd = nullptr;
    out->pattern = true;
    return true;
  }
  if (std::sscanf(text, "%d,%d,%d,%d,%6[0-9a-fA-F]%c", &left, &top, &width, &height, hex, &tail) !=
          5 ||
      std::strlen(hex) != 6 || width <= 0 || height <= 0) {
    return false;
  }
  unsigned long rgb = std::strtoul(hex, nullptr, 16);
  out->rect = {left, top, left + width, top + height};
  out->color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  out->hwnd = nullptr;
  out->pattern = false;
  return true;
}

void printColor(COLORREF c) {
  std::printf("%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
}

LRESULT CALLBACK fixtureWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      break;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      auto* win = reinterpret_cast<FixtureWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc && win && win->pattern) {
        RECT client;
        GetClientRect(hwnd, &client);
        paintPattern(dc, client.right, client.bottom);
      } else if (dc && win) {
        HBRUSH brush = CreateSolidBrush(win->color);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_MOUSEACTIVATE: {
      auto* win = reinterpret_cast<FixtureWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (win && win->app) {
        InterlockedIncrement(&appClickActivations);
        break;
      }
      return MA_NOACTIVATE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      InterlockedIncrement(&appButtons);
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      InterlockedIncrement(&appKeys);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

COLORREF readScreen(int x, int y);

// Class name of a window as narrow text, "-" for none.
void printClass(HWND hwnd) {
  WCHAR wide[256];
  char narrow[512];
  if (!hwnd || !GetClassNameW(hwnd, wide, 256) ||
      !WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr)) {
    std::printf("-");
  } else {
    std::printf("%s", narrow);
  }
}

BOOL CALLBACK printMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfoW(monitor, &mi))
    std::printf(" %ld %ld %ld %ld %d", mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right,
                mi.rcMonitor.bottom, (mi.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0);
  return TRUE;
}

// Answers one query line; false for a line that ends the program.
bool answer(const char* line) {
  int x = 0, y = 0;
  char name[256];
  if (std::sscanf(line, "at %d %d", &x, &y) == 2) {
    POINT pt = {x, y};
    std::printf("at %d %d ", x, y);
    printClass(WindowFromPoint(pt));
    COLORREF c = readScreen(x, y);
    if (c == CLR_INVALID) {
      std::printf(" invalid\n");
    } else {
      std::printf(" ");
      printColor(c);
      std::printf("\n");
    }
  } else if (std::strncmp(line, "foreground", 10) == 0) {
    std::printf("foreground ");
    printClass(GetForegroundWindow());
    std::printf("\n");
  } else if (std::sscanf(line, "find %255s", name) == 1) {
    WCHAR wide[256];
    HWND hwnd =
        MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 256) ? FindWindowW(wide, nullptr) : nullptr;
    RECT r;
    if (hwnd && GetWindowRect(hwnd, &r)) {
      std::printf("find %s %s %ld %ld %ld %ld\n", name,
                  IsWindowVisible(hwnd) ? "visible" : "hidden", r.left, r.top, r.right, r.bottom);
    } else {
      std::printf("find %s none\n", name);
    }
  } else if (std::strncmp(line, "cursor", 6) == 0) {
    POINT pt;
    if (GetCursorPos(&pt)) {
      std::printf("cursor %ld %ld\n", pt.x, pt.y);
    } else {
      std::printf("cursor none\n");
    }
  } else if (std::strcmp(line, "input") == 0) {
    std::printf("input %ld %ld %ld\n", appButtons, appKeys, appClickActivations);
  } else if (std::strcmp(line, "monitors") == 0) {
    std::printf("monitors");
    EnumDisplayMonitors(nullptr, nullptr, printMonitor, 0);
    std::printf("\n");
  } else if (std::sscanf(line, "monitor %d %d", &x, &y) == 2) {
    POINT pt = {x, y};
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    HMONITOR monitor = MonitorFromPoint(pt, MONITOR_DEFAULTTONULL);
    if (monitor && GetMonitorInfoW(monitor, &mi)) {
      std::printf("monitor %ld %ld %ld %ld\n", mi.rcMonitor.left, mi.rcMonitor.top,
                  mi.rcMonitor.right, mi.rcMonitor.bottom);
    } else {
      std::printf("monitor none\n");
    }
  } else if (std::strncmp(line, "measure-message ", 16) == 0) {
    // The extent of the rest of the line (spaces included) in the system's
    // message font at the DPI of the fixture's windows.
    using DpiForWindowFn = UINT(WINAPI*)(HWND);
    using MetricsForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto dpiFor = reinterpret_cast<DpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    auto metricsFor = reinterpret_cast<MetricsForDpiFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SystemParametersInfoForDpi")));
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    WCHAR wide[256];
    RECT r = {0, 0, 1000, 1000};
    HDC dc = GetDC(measureWindow);
    HFONT font = nullptr;
    if (dpiFor && metricsFor &&
        metricsFor(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpiFor(measureWindow)))
      font = CreateFontIndirectW(&metrics.lfMessageFont);
    HGDIOBJ previous = dc && font ? SelectObject(dc, font) : nullptr;
    if (font && dc && MultiByteToWideChar(CP_UTF8, 0, line + 16, -1, wide, 256) &&
        DrawTextW(dc, wide, -1, &r, DT_CALCRECT)) {
      std::printf("measure-message %ld %ld\n", r.right, r.bottom);
    } else {
      std::printf("measure-message none\n");
    }
    if (previous) SelectObject(dc, previous);
    if (font) DeleteObject(font);
    if (dc) ReleaseDC(measureWindow, dc);
  } else if (std::sscanf(line, "measure %255s", name) == 1) {
    // The text's extent in a window device context's default font.
    WCHAR wide[256];
    RECT r = {0, 0, 1000, 1000};
    HDC dc = GetDC(measureWindow);
    if (dc && MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 256) &&
        DrawTextW(dc, wide, -1, &r, DT_CALCRECT)) {
      std::printf("measure %ld %ld\n", r.right, r.bottom);
    } else {
      std::printf("measure none\n");
    }
    if (dc) ReleaseDC(measureWindow, dc);
  } else if (std::sscanf(line, "awareness %255s", name) == 1) {
    static const char* const names[] = {"unknown", "unaware", "system", "per-monitor",
                                        "per-monitor-v2"};
    WCHAR wide[256];
    HWND hwnd =
        MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 256) ? FindWindowW(wide, nullptr) : nullptr;
    intptr_t mark =
        hwnd ? reinterpret_cast<intptr_t>(GetPropW(hwnd, L"creation_dpi_awareness")) : -1;
    std::printf("awareness %s %s\n", name, mark >= 0 && mark <= 4 ? names[mark] : "none");
  } else if (std::strncmp(line, "dpi", 3) == 0) {
    HDC screen = GetDC(nullptr);
    std::printf("dpi %d\n", screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0);
    if (screen) ReleaseDC(nullptr, screen);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

// Answers query lines from standard input; ends the message loop at the end
// of input or on any other line.
DWORD WINAPI stdinWatcher(LPVOID) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buf[256];
  char line[512];
  size_t used = 0;
  DWORD got = 0;
  bool running = true;
  while (running && in != INVALID_HANDLE_VALUE && in != nullptr &&
         ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got && running; ++i) {
      char ch = buf[i];
      if (ch == '\r') continue;
      if (ch != '\n') {
        if (used + 1 < sizeof line) line[used++] = ch;
        continue;
      }
      line[used] = 0;
      used = 0;
      running = answer(line);
    }
  }
  PostThreadMessageW(mainThreadId, WM_QUIT, 0, 0);
  return 0;
}

COLORREF readScreen(int x, int y) {
  HDC screen = GetDC(nullptr);
  if (!screen) return CLR_INVALID;
  COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

// Pumps messages until every window's centre reads back its own color, or the
// time-out passes.
void waitUntilShown(std::vector<FixtureWindow>& windows) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(0);
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    bool all = true;
    for (const auto& w : windows) {
      int cx = (w.rect.left + w.rect.right) / 2;
      int cy = (w.rect.top + w.rect.bottom) / 2;
      if (readScreen(cx, cy) != w.color) all = false;
    }
    if (all || GetTickCount() - start > kReadyTimeoutMs) return;
    Sleep(20);
  }
}

// Per-monitor aware (v2, else v1, the most Wine 8 accepts), where the
// platform has the call; the process keeps what it had otherwise.
void makePerMonitorAware() {
  using SetContext = HANDLE(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  FARPROC proc = user32 ? GetProcAddress(user32, "SetProcessDpiAwarenessContext") : nullptr;
  if (!proc) return;
  auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(proc));
  if (!set(reinterpret_cast<HANDLE>(intptr_t{-4}))) set(reinterpret_cast<HANDLE>(intptr_t{-3}));
}

int showWindows(int argc, char** argv) {
  makePerMonitorAware();
  std::vector<FixtureWindow> windows;
  windows.reserve(argc);
  for (int i = 1; i < argc; ++i) {
    FixtureWindow w;
    if (!parseWindowArg(argv[i], &w)) {
      std::fprintf(stderr, "bad window argument: %s\n", argv[i]);
      return 2;
    }
    windows.push_back(w);
  }
  if (windows.empty()) {
    std::fprintf(stderr, "usage: color-fixture LEFT,TOP,WIDTH,HEIGHT,RRGGBB ...\n");
    return 2;
  }

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = fixtureWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc)) {
    std::printf("error RegisterClassExW %lu\n", GetLastError());
    return 1;
  }

  for (auto& w : windows) {
    // Disabled, so that the system never activates these windows (not even
    // when the active window goes away) and keyboard focus stays elsewhere;
    // an application's window takes both as any program's would.
    w.hwnd = CreateWindowExW(w.app ? WS_EX_TOOLWINDOW : WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                             kClassName, L"", w.app ? WS_POPUP : WS_POPUP | WS_DISABLED,
                             w.rect.left, w.rect.top, w.rect.right - w.rect.left,
                             w.rect.bottom - w.rect.top, nullptr, nullptr, instance, &w);
    if (!w.hwnd) {
      std::printf("error CreateWindowExW %lu\n", GetLastError());
      return 1;
    }
    ShowWindow(w.hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(w.hwnd);
  }

  measureWindow = windows.front().hwnd;
  mainThreadId = GetCurrentThreadId();
  // Make sure the thread has a message queue before the watcher posts to it.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  waitUntilShown(windows);
  for (size_t i = 0; i < windows.size(); ++i) {
    const auto& w = windows[i];
    RECT r;
    GetWindowRect(w.hwnd, &r);
    std::printf("window %u %ld %ld %ld %ld ", static_cast<unsigned>(i), r.left, r.top, r.right,
                r.bottom);
    printColor(w.color);
    COLORREF read = readScreen((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (read == CLR_INVALID) {
      std::printf(" invalid\n");
    } else {
      std::printf(" ");
      printColor(read);
      std::printf("\n");
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  HANDLE watcher = CreateThread(nullptr, 0, stdinWatcher, nullptr, 0, nullptr);

  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  for (auto& w : windows) DestroyWindow(w.hwnd);
  UnregisterClassW(kClassName, instance);
  if (watcher) CloseHandle(watcher);
  return 0;
}

// One entry of the system-wide handle list (SystemHandleInformation).
struct SystemHandleEntry {
  ULONG ownerPid;
  BYTE objectType;
  BYTE flags;
  USHORT handleValue;
  PVOID object;
  ULONG access;
};

struct SystemHandleList {
  ULONG count;
  SystemHandleEntry entries[1];
};

using NtQuerySystemInformationFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// Counts the handles of one process in the system-wide handle list; -1 when
// the list cannot be read. Wine answers GetProcessHandleCount with 0, but it
// does keep this list.
long countHandlesInSystemList(DWORD pid) {
  const ULONG kSystemHandleInformation = 16;
  const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  auto query = reinterpret_cast<NtQuerySystemInformationFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  std::vector<BYTE> buffer(1 << 16);
  LONG status;
  for (;;) {
    ULONG needed = 0;
    status =
        query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status != kInfoLengthMismatch) break;
    buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
  }
  if (status < 0) return -1;
  const auto* list = reinterpret_cast<const SystemHandleList*>(buffer.data());
  long n = 0;
  for (ULONG i = 0; i < list->count; ++i) {
    if (list->entries[i].ownerPid == pid) ++n;
  }
  return n;
}

int handleCount(const char* pidText) {
  DWORD pid = std::strtoul(pidText, nullptr, 10);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!process) {
    std::printf("error OpenProcess %lu\n", GetLastError());
    return 1;
  }
  DWORD handles = 0;
  const char* source = "GetProcessHandleCount";
  if (!GetProcessHandleCount(process, &handles) || handles == 0) {
    long listed = countHandlesInSystemList(pid);
    if (listed < 0) {
      std::printf("error GetProcessHandleCount %lu\n", GetLastError());
      CloseHandle(process);
      return 1;
    }
    handles = static_cast<DWORD>(listed);
    source = "SystemHandleInformation";
  }
  DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
  DWORD user = GetGuiResources(process, GR_USEROBJECTS);
  std::printf("handles %lu gdi %lu user %lu source %s\n", handles, gdi, user, source);
  CloseHandle(process);
  return 0;
}

int cursorInfo(const char* path, const char* idText) {
  WORD groupId = static_cast<WORD>(std::strtoul(idText, nullptr, 10));
  HMODULE module =
      LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    std::printf("error LoadLibraryExA %lu\n", GetLastError());
    return 1;
  }
  int result = 1;
  HRSRC group =
      FindResourceW(module, MAKEINTRESOURCEW(groupId), MAKEINTRESOURCEW(12) /* RT_GROUP_CURSOR */);
  HGLOBAL groupData = group ? LoadResource(module, group) : nullptr;
  BYTE* dir = groupData ? static_cast<BYTE*>(LockResource(groupData)) : nullptr;
  if (!dir) {
    std::printf("error FindResourceW %lu\n", GetLastError());
  } else {
    int imageId = LookupIconIdFromDirectoryEx(dir, FALSE, 0, 0, LR_DEFAULTCOLOR);
    HRSRC image = imageId ? FindResourceW(module, MAKEINTRESOURCEW(imageId),
                                          MAKEINTRESOURCEW(1) /* RT_CURSOR */)
                          : nullptr;
    HGLOBAL imageData = image ? LoadResource(module, image) : nullptr;
    BYTE* bits = imageData ? static_cast<BYTE*>(LockResource(imageData)) : nullptr;
    HICON cursor = bits ? CreateIconFromResourceEx(bits, SizeofResource(module, image), FALSE,
                                                   0x00030000, 0, 0, LR_DEFAULTCOLOR)
                        : nullptr;
    ICONINFO info = {};
    if (!cursor) {
      std::printf("error CreateIconFromResourceEx %lu\n", GetLastError());
    } else if (!GetIconInfo(cursor, &info)) {
      std::printf("error GetIconInfo %lu\n", GetLastError());
    } else {
      BITMAP mask = {};
      GetObjectW(info.hbmMask, sizeof mask, &mask);
      // Without a color bitmap the mask holds both halves, twice the height.
      LONG height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
      std::printf("cursor %ld %ld %lu %lu\n", mask.bmWidth, height, info.xHotspot, info.yHotspot);
      if (info.hbmMask) DeleteObject(info.hbmMask);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      result = 0;
    }
    if (cursor) DestroyIcon(cursor);
  }
  FreeLibrary(module);
  return result;
}

}  // namespace

struct CostFigures {
  std::vector<double> us;
  void print(const char* label) const {
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%s %.3f %.3f\n", label, sorted[sorted.size() / 2], sorted.back());
  }
};

BOOL CALLBACK collectMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
  reinterpret_cast<std::vector<RECT>*>(data)->push_back(*rect);
  return TRUE;
}

double microsSince(LARGE_INTEGER start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return double(now.QuadPart - start.QuadPart) * 1e6 / double(frequency.QuadPart);
}

// One copy of a screen rectangle into a fresh top-down DIB section, as the
// picker makes it; false (after printing the error) if a call fails.
bool copyOnce(const RECT& area, CostFigures* figures, volatile uint32_t* sink) {
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  HDC screen = GetDC(nullptr);
  HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = area.right - area.left;
  info.bmiHeader.biHeight = -(area.bottom - area.top);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib =
      memory ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  HGDIOBJ old = dib ? SelectObject(memory, dib) : nullptr;
  BOOL copied = old && BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, screen,
                              area.left, area.top, SRCCOPY | CAPTUREBLT);
  if (copied) {
    GdiFlush();
    *sink = static_cast<uint32_t*>(bits)[0];
    figures->us.push_back(microsSince(start));
  } else {
    std::printf("error %s %lu\n",
                !screen   ? "GetDC"
                : !memory ? "CreateCompatibleDC"
                : !dib    ? "CreateDIBSection"
                : !old    ? "SelectObject"
                          : "BitBlt",
                GetLastError());
  }
  if (old) SelectObject(memory, old);
  if (dib) DeleteObject(dib);
  if (memory) DeleteDC(memory);
  if (screen) ReleaseDC(nullptr, screen);
  return copied;
}

int captureCost(const char* countText) {
  makePerMonitorAware();
  const int rounds = std::max(1, std::atoi(countText));
  std::vector<RECT> monitors;
  if (!EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&monitors)) ||
      monitors.empty()) {
    std::printf("error EnumDisplayMonitors %lu\n", GetLastError());
    return 1;
  }
  RECT all = monitors[0];
  for (const RECT& m : monitors) {
    all.left = std::min(all.left, m.left);
    all.top = std::min(all.top, m.top);
    all.right = std::max(all.right, m.right);
    all.bottom = std::max(all.bottom, m.bottom);
  }
  volatile uint32_t sink = 0;
  auto bytes = [](const RECT& r) { return 4.0 * (r.right - r.left) * (r.bottom - r.top); };
  CostFigures screenCopy;
  for (int i = 0; i < rounds; ++i)
    if (!copyOnce(all, &screenCopy, &sink)) return 1;
  char label[128];
  std::snprintf(label, sizeof label, "screen %ld %ld %.0f", all.right - all.left,
                all.bottom - all.top, bytes(all));
  screenCopy.print(label);
  for (size_t m = 0; m < monitors.size(); ++m) {
    CostFigures one;
    for (int i = 0; i < rounds; ++i)
      if (!copyOnce(monitors[m], &one, &sink)) return 1;
    std::snprintf(label, sizeof label, "monitor %u %ld %ld %.0f", unsigned(m),
                  monitors[m].right - monitors[m].left, monitors[m].bottom - monitors[m].top,
                  bytes(monitors[m]));
    one.print(label);
  }
  CostFigures getPixel;
  for (int i = 0; i < rounds * 10; ++i) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    HDC screen = GetDC(nullptr);
    if (screen) {
      sink = GetPixel(screen, all.left + i % 100, all.top + i % 100);
      ReleaseDC(nullptr, screen);
    }
    getPixel.us.push_back(microsSince(start));
  }
  getPixel.print("getpixel");
  std::vector<uint32_t> copy(size_t(all.right - all.left) * size_t(all.bottom - all.top), 0);
  CostFigures copyRead;
  for (int i = 0; i < rounds * 10; ++i) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    sink = copy[size_t(i % 100) * size_t(all.right - all.left) + size_t(i % 100)];
    copyRead.us.push_back(microsSince(start));
  }
  copyRead.print("copyread");
  return 0;
}

int main(int argc, char** argv) {
  int rc;
  if (argc == 3 && std::strcmp(argv[1], "--handle-count") == 0) {
    rc = handleCount(argv[2]);
  } else if (argc == 4 && std::strcmp(argv[1], "--cursor-info") == 0) {
    rc = cursorInfo(argv[2], argv[3]);
  } else if (argc == 3 && std::strcmp(argv[1], "--capture-cost") == 0) {
    rc = captureCost(argv[2]);
  } else {
    rc = showWindows(argc, argv);
  }
  std::fflush(stdout);
  return rc;
}
