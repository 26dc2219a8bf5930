// windows-fixture: real top-level windows for the window-info Wine tests.
//
//   windows-fixture.exe STATE,LEFT,TOP,WIDTH,HEIGHT [...]
//       STATE is normal, maximized, minimized or hidden. Creates one
//       overlapped window per argument at that place, shows it in that state,
//       and prints
//           pid <process id>
//           window <index> <handle in decimal>
//           ready
//       Then answers lines on standard input, one line each:
//           rect <index>     -> rect <index> L T R B <zoomed> <iconic> <visible>
//                               (what the platform tells this process)
//           destroy <index>  -> destroyed <index>
//       "exit", any other line, or the end of standard input ends the program.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const wchar_t kClassName[] = L"windows_fixture_cls";

// Posted by the input thread to the main thread, which owns the windows.
const UINT kRectCommand = WM_APP + 1;
const UINT kDestroyCommand = WM_APP + 2;

struct FixtureWindow {
  int showCommand;
  RECT rect;
  HWND hwnd;
};

DWORD mainThreadId = 0;

bool parseWindowArg(const char* text, FixtureWindow* out) {
  char state[16] = {};
  int left = 0, top = 0, width = 0, height = 0;
  char tail = 0;
  if (std::sscanf(text, "%15[a-z],%d,%d,%d,%d%c", state, &left, &top, &width, &height, &tail) != 5 ||
      width <= 0 || height <= 0) {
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

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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
    } else {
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

}  // namespace

int main(int argc, char** argv) {
  mainThreadId = GetCurrentThreadId();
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
    window.hwnd = CreateWindowExW(0, kClassName, title, WS_OVERLAPPEDWINDOW, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance,
                                  nullptr);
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
