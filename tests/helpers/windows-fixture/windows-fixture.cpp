// windows-fixture: real top-level windows for the window-info Wine tests.
//
//   windows-fixture.exe STATE,LEFT,TOP,WIDTH,HEIGHT[,OPTIONS[,TITLE]] [...]
//       STATE is normal, maximized, minimized or hidden. Creates one
//       overlapped window per argument at that place, shows it in that state,
//       and prints
//           pid <process id>
//           window <index> <handle in decimal>
//           ready
//       OPTIONS: "-" or names joined by "+": tool (WS_EX_TOOLWINDOW),
//       appwindow (WS_EX_APPWINDOW), untitled (no window text). TITLE: the
//       window text as hexadecimal UTF-8 (default "fixture window <index>").
//       The program runs per-monitor DPI aware, so what it reads is in
//       physical pixels.
//       Then answers lines on standard input, one line each:
//           rect <index>     -> rect <index> L T R B <zoomed> <iconic> <visible>
//                               (what the platform tells this process)
//           geometry <index> -> geometry <index> followed by name=value fields:
//                               rect, frame (DWM extended frame bounds, or
//                               "none"), cloaked (or "none"), placement
//                               (rcNormalPosition, or "none"), states, exstyle,
//                               monitor, work, dpi, primary, class and title
//                               (hexadecimal UTF-8); rectangles as L,T,R,B
//           destroy <index>  -> destroyed <index>
//           front <index>    -> front <index> <foreground window handle>
//                               after bringing the window to the front
//           hang <ms>        -> hanging, then the thread that owns the
//                               windows sleeps that long without pumping
//                               messages, then: woke <Unix time in ms>
//           churn <count>    -> churned <count>: makes and closes that many
//                               visible, titled windows ("churn <n>") one by one
//           place <index> <left> <top> <width> <height>
//                            -> placed <index> <µs>: SetWindowPos of the
//                               window (no z-order change, no activation)
//           state <index> <minimize|maximize|restore|hide|show>
//                            -> state <index> <µs>: ShowWindow with that command
//           title <index> <hex>
//                            -> titled <index> <µs>: SetWindowTextW (hexadecimal
//                               UTF-8, "-" for none)
//           drag <index> <steps> <dx> <dy> <period ms>
//                            -> dragged <index> <µs>,<µs>,...: moves the window by
//                               dx, dy per step, one step per period (0: as
//                               fast as it can), the time of each move
//           input            -> input <buttons> <wheels> <keys> <activations>: the
//                               mouse-button messages (client and non-client),
//                               wheel messages, key-downs and activations by a
//                               click (WM_MOUSEACTIVATE) the windows have had
//       Times (<µs>) are microseconds since 1970 on the system clock, taken
//       right before the call, for the listener's latency.
//       "exit", any other line, or the end of standard input ends the program.
#include <windows.h>
#include <dwmapi.h>
#include <shellscalingapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t kClassName[] = L"windows_fixture_cls";

// Posted by the input thread to the main thread, which owns the windows.
const UINT kRectCommand = WM_APP + 1;
const UINT kDestroyCommand = WM_APP + 2;
const UINT kGeometryCommand = WM_APP + 3;
const UINT kFrontCommand = WM_APP + 4;
const UINT kHangCommand = WM_APP + 5;
const UINT kChurnCommand = WM_APP + 6;
const UINT kPlaceCommand = WM_APP + 7;
const UINT kStateCommand = WM_APP + 8;
const UINT kTitleCommand = WM_APP + 9;
const UINT kDragCommand = WM_APP + 10;
const UINT kInputCommand = WM_APP + 11;

// A command with more than fits in a thread message's parameters; the input
// thread allocates it, the main thread frees it.
struct Command {
  unsigned index = 0;
  int values[5] = {};
  char text[160] = {};
};

struct FixtureWindow {
  int showCommand;
  RECT rect;
  DWORD exStyle;
  bool untitled;
  std::wstring title;  // empty: the default title
  HWND hwnd;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool wideFromHexUtf8(const char* hex, std::wstring* out) {
  std::string bytes;
  for (; hex[0] != '\0'; hex += 2) {
    const int high = hexDigit(hex[0]);
    const int low = high < 0 ? -1 : hexDigit(hex[1]);
    if (low < 0) return false;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  out->assign(static_cast<size_t>(length), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &(*out)[0],
                        length);
  return true;
}

std::string hexUtf8(const wchar_t* text, int length) {
  std::string bytes;
  if (length > 0) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    bytes.assign(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &bytes[0], size, nullptr, nullptr);
  }
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex.empty() ? "-" : hex;
}

bool parseOptions(const char* text, FixtureWindow* out) {
  if (std::strcmp(text, "-") == 0) return true;
  std::string options(text);
  size_t start = 0;
  while (start <= options.size()) {
    size_t end = options.find('+', start);
    if (end == std::string::npos) end = options.size();
    const std::string name = options.substr(start, end - start);
    if (name == "tool") {
      out->exStyle |= WS_EX_TOOLWINDOW;
    } else if (name == "appwindow") {
      out->exStyle |= WS_EX_APPWINDOW;
    } else if (name == "untitled") {
      out->untitled = true;
    } else {
      return false;
    }
    start = end + 1;
  }
  return true;
}

DWORD mainThreadId = 0;

bool parseWindowArg(const char* text, FixtureWindow* out) {
  char state[16] = {};
  int left = 0, top = 0, width = 0, height = 0;
  int consumed = 0;
  if (std::sscanf(text, "%15[a-z],%d,%d,%d,%d%n", state, &left, &top, &width, &height, &consumed) !=
          5 ||
      width <= 0 || height <= 0) {
    return false;
  }
  out->exStyle = 0;
  out->untitled = false;
  out->title.clear();
  const char* rest = text + consumed;
  if (rest[0] == ',') {
    std::string options(rest + 1);
    const size_t comma = options.find(',');
    const std::string title =
        comma == std::string::npos ? std::string() : options.substr(comma + 1);
    if (comma != std::string::npos) options.resize(comma);
    if (!parseOptions(options.c_str(), out)) return false;
    if (comma != std::string::npos && !wideFromHexUtf8(title.c_str(), &out->title)) return false;
  } else if (rest[0] != '\0') {
    return false;
  }
  if (std::strcmp(state, "normal") == 0) {
    out->showCommand = SW_SHOWNORMAL;
  } else if (std::strcmp(state, "maximized") == 0) {
    out->showCommand = SW_SHOWMAXIMIZED;
  } else if (std::strcmp(state, "minimized") == 0) {
    out->showCommand = SW_SHOWMINNOACTIVE;
  } else if (std::strcmp(state, "hidden") == 0) {
    out->showCommand = SW_HIDE;
  } else {
    return false;
  }
  out->rect = {left, top, left + width, top + height};
  out->hwnd = nullptr;
  return true;
}

// The input the windows have had, for tests that check that none reached
// them; the windows' thread alone counts and reads them.
struct InputCounts {
  unsigned buttons = 0;
  unsigned wheels = 0;
  unsigned keys = 0;
  unsigned activations = 0;
} inputCounts;

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
      ++inputCounts.buttons;
      break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      ++inputCounts.wheels;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      ++inputCounts.keys;
      break;
    case WM_MOUSEACTIVATE:
      ++inputCounts.activations;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Reads commands and hands them to the main thread; the end of input, "exit"
// or an unknown line ends the message loop.
DWORD WINAPI inputThread(void*) {
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    unsigned index = 0;
    char tail = 0;
    if (std::sscanf(line, "rect %u%c", &index, &tail) >= 1) {
      PostThreadMessageW(mainThreadId, kRectCommand, index, 0);
    } else if (std::sscanf(line, "destroy %u%c", &index, &tail) >= 1) {
      PostThreadMessageW(mainThreadId, kDestroyCommand, index, 0);
    } else if (std::sscanf(line, "geometry %u%c", &index, &tail) >= 1) {
      PostThreadMessageW(mainThreadId, kGeometryCommand, index, 0);
    } else if (std::sscanf(line, "front %u%c", &index, &tail) >= 1) {
      PostThreadMessageW(mainThreadId, kFrontCommand, index, 0);
    } else if (std::sscanf(line, "hang %u%c", &index, &tail) >= 1) {
      PostThreadMessageW(mainThreadId, kHangCommand, index, 0);
    } else if (std::strncmp(line, "input", 5) == 0 && (line[5] == '\n' || line[5] == '\0')) {
      PostThreadMessageW(mainThreadId, kInputCommand, 0, 0);
    } else if (std::sscanf(line, "churn %u%c", &index, &tail) >= 1) {
      PostThreadMessageW(mainThreadId, kChurnCommand, index, 0);
    } else if (Command* c = new Command;
               std::sscanf(line, "place %u %d %d %d %d", &c->index, &c->values[0], &c->values[1],
                           &c->values[2], &c->values[3]) == 5) {
      PostThreadMessageW(mainThreadId, kPlaceCommand, 0, reinterpret_cast<LPARAM>(c));
    } else if (std::sscanf(line, "state %u %15s", &c->index, c->text) == 2) {
      PostThreadMessageW(mainThreadId, kStateCommand, 0, reinterpret_cast<LPARAM>(c));
    } else if (std::sscanf(line, "title %u %159s", &c->index, c->text) == 2) {
      PostThreadMessageW(mainThreadId, kTitleCommand, 0, reinterpret_cast<LPARAM>(c));
    } else if (std::sscanf(line, "drag %u %d %d %d %d", &c->index, &c->values[0], &c->values[1],
                           &c->values[2], &c->values[3]) == 5) {
      PostThreadMessageW(mainThreadId, kDragCommand, 0, reinterpret_cast<LPARAM>(c));
    } else {
      delete c;
      break;
    }
  }
  PostThreadMessageW(mainThreadId, WM_QUIT, 0, 0);
  return 0;
}

void answerRect(const std::vector<FixtureWindow>& windows, size_t index) {
  if (index >= windows.size()) {
    std::printf("error rect %u\n", static_cast<unsigned>(index));
    return;
  }
  HWND hwnd = windows[index].hwnd;
  RECT rect = {0, 0, 0, 0};
  GetWindowRect(hwnd, &rect);
  std::printf("rect %u %ld %ld %ld %ld %d %d %d\n", static_cast<unsigned>(index), rect.left,
              rect.top, rect.right, rect.bottom, IsZoomed(hwnd) ? 1 : 0, IsIconic(hwnd) ? 1 : 0,
              IsWindowVisible(hwnd) ? 1 : 0);
}

void printRect(const char* name, const RECT& r) {
  std::printf(" %s=%ld,%ld,%ld,%ld", name, r.left, r.top, r.right, r.bottom);
}

// Everything this process itself reads about its window, for the tests to
// compare with what another process (the module in node.exe) reports.
void answerGeometry(const std::vector<FixtureWindow>& windows, size_t index) {
  if (index >= windows.size()) {
    std::printf("error geometry %u\n", static_cast<unsigned>(index));
    return;
  }
  HWND hwnd = windows[index].hwnd;
  std::printf("geometry %u", static_cast<unsigned>(index));
  RECT rect = {0, 0, 0, 0};
  GetWindowRect(hwnd, &rect);
  printRect("rect", rect);
  RECT frame;
  if (SUCCEEDED(DwmGetWindowAttribute(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame))) {
    printRect("frame", frame);
  } else {
    std::printf(" frame=none");
  }
  DWORD cloaked = 0;
  if (SUCCEEDED(DwmGetWindowAttribute(hwnd, DWMWA_CLOAKED, &cloaked, sizeof cloaked))) {
    std::printf(" cloaked=%lu", cloaked);
  } else {
    std::printf(" cloaked=none");
  }
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (GetWindowPlacement(hwnd, &placement)) {
    printRect("placement", placement.rcNormalPosition);
  } else {
    std::printf(" placement=none");
  }
  std::printf(" zoomed=%d iconic=%d visible=%d exstyle=%ld", IsZoomed(hwnd) ? 1 : 0,
              IsIconic(hwnd) ? 1 : 0, IsWindowVisible(hwnd) ? 1 : 0,
              static_cast<long>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  MONITORINFOEXW info = {};
  info.cbSize = sizeof info;
  UINT dpiX = 0, dpiY = 0;
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    printRect("monitor", info.rcMonitor);
    printRect("work", info.rcWork);
    std::printf(" dpi=%u primary=%d",
                SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) ? dpiX : 0,
                (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0);
    std::printf(
        " device=%s",
        hexUtf8(info.szDevice, static_cast<int>(wcsnlen(info.szDevice, CCHDEVICENAME))).c_str());
  } else {
    std::printf(" monitor=none");
  }
  wchar_t name[257];
  std::printf(" class=%s", hexUtf8(name, GetClassNameW(hwnd, name, 257)).c_str());
  wchar_t title[512];
  std::printf(" title=%s\n", hexUtf8(title, GetWindowTextW(hwnd, title, 512)).c_str());
}

// Milliseconds since 1970, as JavaScript's Date.now() counts them.
long long unixMilliseconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  return static_cast<long long>(ticks.QuadPart / 10000ULL) - 11644473600000LL;
}

// Microseconds since 1970 on the system clock, as node's
// performance.timeOrigin + performance.now() counts them.
long long unixMicroseconds() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  return static_cast<long long>(ticks.QuadPart / 10ULL) - 11644473600000000LL;
}

HWND windowAt(const std::vector<FixtureWindow>& windows, unsigned index) {
  return index < windows.size() ? windows[index].hwnd : nullptr;
}

// The commands that change the fixture's own windows; each answers one line.
void change(const std::vector<FixtureWindow>& windows, UINT command, const Command& c) {
  HWND hwnd = windowAt(windows, c.index);
  if (hwnd == nullptr) {
    std::printf("error window %u\n", c.index);
    return;
  }
  const long long at = unixMicroseconds();
  if (command == kPlaceCommand) {
    SetWindowPos(hwnd, nullptr, c.values[0], c.values[1], c.values[2], c.values[3],
                 SWP_NOZORDER | SWP_NOACTIVATE);
    std::printf("placed %u %lld\n", c.index, at);
  } else if (command == kStateCommand) {
    const std::string name(c.text);
    const int show = name == "minimize"   ? SW_MINIMIZE
                     : name == "maximize" ? SW_MAXIMIZE
                     : name == "restore"  ? SW_RESTORE
                     : name == "hide"     ? SW_HIDE
                     : name == "show"     ? SW_SHOWNOACTIVATE
                                          : -1;
    if (show < 0) {
      std::printf("error state %s\n", c.text);
      return;
    }
    ShowWindow(hwnd, show);
    std::printf("state %u %lld\n", c.index, at);
  } else if (command == kTitleCommand) {
    std::wstring title;
    if (std::strcmp(c.text, "-") != 0 && !wideFromHexUtf8(c.text, &title)) {
      std::printf("error title %s\n", c.text);
      return;
    }
    SetWindowTextW(hwnd, title.c_str());
    std::printf("titled %u %lld\n", c.index, at);
  } else if (command == kDragCommand) {
    RECT r = {0, 0, 0, 0};
    GetWindowRect(hwnd, &r);
    const int steps = c.values[0], dx = c.values[1], dy = c.values[2], period = c.values[3];
    std::vector<long long> times;
    for (int i = 1; i <= steps; ++i) {
      times.push_back(unixMicroseconds());
      SetWindowPos(hwnd, nullptr, r.left + i * dx, r.top + i * dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (period > 0 && i < steps) {
        // The next step on the period grid, so that steps do not drift.
        const long long next = times.front() + static_cast<long long>(i) * period * 1000;
        const long long wait = next - unixMicroseconds();
        if (wait > 0) Sleep(static_cast<DWORD>((wait + 999) / 1000));
      }
    }
    std::printf("dragged %u", c.index);
    for (size_t i = 0; i < times.size(); ++i) std::printf("%c%lld", i == 0 ? ' ' : ',', times[i]);
    std::printf("\n");
  }
}

void churn(HINSTANCE instance, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    wchar_t title[32];
    wsprintfW(title, L"churn %u", i);
    HWND hwnd = CreateWindowExW(0, kClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                40 + static_cast<int>(i % 50) * 3, 40, 200, 120, nullptr, nullptr,
                                instance, nullptr);
    MSG msg;
    while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (hwnd != nullptr) DestroyWindow(hwnd);
  }
  std::printf("churned %u\n", count);
}

// Per-monitor aware (v2, else v1 as Wine 8 offers) before any window exists.
void becomePerMonitorAware() {
  using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  FARPROC proc = user32 ? GetProcAddress(user32, "SetThreadDpiAwarenessContext") : nullptr;
  SetContextFn set = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(proc));
  if (set != nullptr && set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == nullptr) {
    set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  }
}

}  // namespace

int main(int argc, char** argv) {
  mainThreadId = GetCurrentThreadId();
  becomePerMonitorAware();
  HINSTANCE instance = GetModuleHandleW(nullptr);

  std::vector<FixtureWindow> windows;
  for (int i = 1; i < argc; ++i) {
    FixtureWindow window;
    if (!parseWindowArg(argv[i], &window)) {
      std::printf("error window argument %s\n", argv[i]);
      return 2;
    }
    windows.push_back(window);
  }

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kClassName;
  if (RegisterClassExW(&wc) == 0) {
    std::printf("error RegisterClassExW %lu\n", GetLastError());
    return 1;
  }

  // A message queue exists before the input thread may post to it.
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

  std::printf("pid %lu\n", GetCurrentProcessId());
  for (size_t i = 0; i < windows.size(); ++i) {
    FixtureWindow& window = windows[i];
    const RECT& r = window.rect;
    wchar_t title[32];
    wsprintfW(title, L"fixture window %u", static_cast<unsigned>(i));
    const wchar_t* text = window.untitled        ? nullptr
                          : window.title.empty() ? title
                                                 : window.title.c_str();
    window.hwnd =
        CreateWindowExW(window.exStyle, kClassName, text, WS_OVERLAPPEDWINDOW, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (window.hwnd == nullptr) {
      std::printf("error CreateWindowExW %lu\n", GetLastError());
      return 1;
    }
    if (window.showCommand != SW_HIDE) {
      ShowWindow(window.hwnd, window.showCommand);
      UpdateWindow(window.hwnd);
    }
    std::printf("window %u %lld\n", static_cast<unsigned>(i),
                static_cast<long long>(reinterpret_cast<intptr_t>(window.hwnd)));
  }
  std::printf("ready\n");
  std::fflush(stdout);

  HANDLE reader = CreateThread(nullptr, 0, inputThread, nullptr, 0, nullptr);
  if (reader == nullptr) return 1;

  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == kRectCommand) {
      answerRect(windows, msg.wParam);
      std::fflush(stdout);
    } else if (msg.hwnd == nullptr && msg.message == kDestroyCommand) {
      if (msg.wParam < windows.size() && windows[msg.wParam].hwnd != nullptr) {
        DestroyWindow(windows[msg.wParam].hwnd);
      }
      std::printf("destroyed %u\n", static_cast<unsigned>(msg.wParam));
      std::fflush(stdout);
    } else if (msg.hwnd == nullptr && msg.message == kGeometryCommand) {
      answerGeometry(windows, msg.wParam);
      std::fflush(stdout);
    } else if (msg.hwnd == nullptr && msg.message == kFrontCommand) {
      HWND front = msg.wParam < windows.size() ? windows[msg.wParam].hwnd : nullptr;
      if (front != nullptr) {
        SetWindowPos(front, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(front);
      }
      std::printf("front %u %lld\n", static_cast<unsigned>(msg.wParam),
                  static_cast<long long>(reinterpret_cast<intptr_t>(GetForegroundWindow())));
      std::fflush(stdout);
    } else if (msg.hwnd == nullptr && msg.message == kHangCommand) {
      std::printf("hanging\n");
      std::fflush(stdout);
      Sleep(static_cast<DWORD>(msg.wParam));
      std::printf("woke %lld\n", unixMilliseconds());
      std::fflush(stdout);
    } else if (msg.hwnd == nullptr && msg.message == kInputCommand) {
      std::printf("input %u %u %u %u\n", inputCounts.buttons, inputCounts.wheels, inputCounts.keys,
                  inputCounts.activations);
      std::fflush(stdout);
    } else if (msg.hwnd == nullptr && msg.message == kChurnCommand) {
      churn(instance, static_cast<unsigned>(msg.wParam));
      std::fflush(stdout);
    } else if (msg.hwnd == nullptr && msg.message >= kPlaceCommand && msg.message <= kDragCommand) {
      Command* command = reinterpret_cast<Command*>(msg.lParam);
      change(windows, msg.message, *command);
      delete command;
      std::fflush(stdout);
    } else {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  for (const FixtureWindow& window : windows) {
    if (IsWindow(window.hwnd)) DestroyWindow(window.hwnd);
  }
  UnregisterClassW(kClassName, instance);
  WaitForSingleObject(reader, 1000);
  CloseHandle(reader);
  return 0;
}
