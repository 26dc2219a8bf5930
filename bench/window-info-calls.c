/* window-info-calls: the platform calls that getWindowInfoLists makes per id,
 * from plain C, timed, for bench/window-info.js.
 *
 *   window-info-calls.exe IDS ROUNDS HWND...
 *       Per round, walks IDS ids (cycling through the given window handles,
 *       decimal) and makes for each: GetWindowThreadProcessId, OpenProcess
 *       (PROCESS_QUERY_LIMITED_INFORMATION), K32GetProcessImageFileNameW,
 *       CloseHandle, GetWindowThreadProcessId, GetWindowRect, IsZoomed,
 *       IsIconic, IsWindowVisible. Prints
 *           calls <ids> <best us per id> <median us per id> <rounds>
 *
 *   window-info-calls.exe --details ROUNDS HWND...
 *       Per round, what getWindows makes for the given windows: the thread
 *       made per-monitor aware and back, and per window the owner lookup, the
 *       title, class name, rectangle, DWM frame and cloaking, the three
 *       states, monitor, DPI, extended style and placement, texts converted
 *       to UTF-8. Prints
 *           details <windows> <best us per window> <median us per window> <rounds>
 *
 *   window-info-calls.exe --list ROUNDS
 *       Per round, what listWindows makes: the windows enumerated, each
 *       checked (visible, extended style, cloaked, a title) and those that
 *       pass read as above and checked to still exist. Prints
 *           list <windows offered> <best us per list> <median us per list> <rounds>
 */
#include <windows.h>
#include <dwmapi.h>
#include <psapi.h>
#include <shellscalingapi.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static volatile LONG sink;

static void callsForId(HWND window) {
  DWORD pid = 0;
  WCHAR image[MAX_PATH];
  RECT rect = {0, 0, 0, 0};
  HANDLE process;
  GetWindowThreadProcessId(window, &pid);
  process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process != NULL) {
    sink += (LONG)K32GetProcessImageFileNameW(process, image, MAX_PATH);
    CloseHandle(process);
  }
  pid = 0;
  GetWindowThreadProcessId(window, &pid);
  GetWindowRect(window, &rect);
  sink += IsZoomed(window) + IsIconic(window) + IsWindowVisible(window) + rect.left + (LONG)pid;
}

typedef DPI_AWARENESS_CONTEXT(WINAPI* SetContextFn)(DPI_AWARENESS_CONTEXT);

static SetContextFn contextSetter(void) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? (SetContextFn)(void*)GetProcAddress(user32, "SetThreadDpiAwarenessContext")
                : NULL;
}

static void utf8(const WCHAR* text, int length) {
  char out[1024];
  int bytes;
  if (length <= 0) return;
  bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
  if (bytes > 0 && bytes <= (int)sizeof out)
    sink += WideCharToMultiByte(CP_UTF8, 0, text, length, out, bytes, NULL, NULL);
}

static void detailsForWindow(HWND window) {
  DWORD pid = 0, cloaked = 0;
  WCHAR image[MAX_PATH], title[256], name[257];
  RECT rect = {0, 0, 0, 0}, frame;
  HANDLE process;
  HMONITOR monitor;
  MONITORINFO info;
  UINT dpiX = 0, dpiY = 0;
  WINDOWPLACEMENT placement;
  int length;
  if (GetWindowThreadProcessId(window, &pid) == 0) return;
  process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process != NULL) {
    length = (int)K32GetProcessImageFileNameW(process, image, MAX_PATH);
    utf8(image, length);
    CloseHandle(process);
  }
  utf8(title, InternalGetWindowText(window, title, 256));
  utf8(name, GetClassNameW(window, name, 257));
  GetWindowRect(window, &rect);
  if (FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame)))
    frame = rect;
  DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked);
  sink +=
      IsZoomed(window) + IsIconic(window) + IsWindowVisible(window) + frame.left + (LONG)cloaked;
  monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  info.cbSize = sizeof info;
  if (monitor != NULL && GetMonitorInfoW(monitor, &info)) {
    GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY);
    sink += (LONG)dpiX + info.rcWork.left;
  }
  sink += (LONG)GetWindowLongPtrW(window, GWL_EXSTYLE);
  ZeroMemory(&placement, sizeof placement);
  placement.length = sizeof placement;
  if (GetWindowPlacement(window, &placement)) sink += placement.rcNormalPosition.left;
}

static BOOL CALLBACK collect(HWND window, LPARAM data) {
  HWND** next = (HWND**)data;
  *(*next)++ = window;
  return TRUE;
}

static HWND listed[65536];

/* One listWindows' calls; returns how many windows were offered. */
static int listOnce(void) {
  HWND* next = listed;
  HWND* window;
  int offered = 0;
  EnumWindows(collect, (LPARAM)&next);
  for (window = listed; window < next; ++window) {
    LONG_PTR exStyle;
    DWORD cloaked = 0;
    WCHAR first[2];
    if (!IsWindowVisible(*window)) continue;
    exStyle = GetWindowLongPtrW(*window, GWL_EXSTYLE);
    if ((exStyle & WS_EX_TOOLWINDOW) && !(exStyle & WS_EX_APPWINDOW)) continue;
    if (SUCCEEDED(DwmGetWindowAttribute(*window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) &&
        cloaked)
      continue;
    if (InternalGetWindowText(*window, first, 2) == 0) continue;
    detailsForWindow(*window);
    if (IsWindow(*window)) ++offered;
  }
  return offered;
}

static int compareDoubles(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  int ids, rounds, handleCount, round, i;
  HWND* handles;
  double* perId;
  LARGE_INTEGER frequency, start, end;
  if (argc >= 3 && (strcmp(argv[1], "--details") == 0 || strcmp(argv[1], "--list") == 0)) {
    int details = strcmp(argv[1], "--details") == 0;
    int offered = 0;
    SetContextFn set = contextSetter();
    rounds = atoi(argv[2]);
    handleCount = argc - 3;
    if (rounds <= 0 || (details && handleCount <= 0)) return 2;
    handles = (HWND*)malloc(sizeof(HWND) * (size_t)(handleCount + 1));
    perId = (double*)malloc(sizeof(double) * (size_t)rounds);
    if (handles == NULL || perId == NULL) return 1;
    for (i = 0; i < handleCount; ++i) handles[i] = (HWND)(intptr_t)_strtoi64(argv[3 + i], NULL, 10);
    QueryPerformanceFrequency(&frequency);
    for (round = 0; round < rounds; ++round) {
      DPI_AWARENESS_CONTEXT previous = NULL;
      QueryPerformanceCounter(&start);
      set = contextSetter();
      if (set != NULL) {
        previous = set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        if (previous == NULL) previous = set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
      }
      if (details) {
        for (i = 0; i < handleCount; ++i) detailsForWindow(handles[i]);
      } else {
        offered = listOnce();
      }
      if (previous != NULL) set(previous);
      QueryPerformanceCounter(&end);
      perId[round] = (double)(end.QuadPart - start.QuadPart) * 1e6 / (double)frequency.QuadPart /
                     (details ? handleCount : 1);
    }
    qsort(perId, (size_t)rounds, sizeof(double), compareDoubles);
    printf("%s %d %.3f %.3f %d\n", details ? "details" : "list", details ? handleCount : offered,
           perId[0], perId[rounds / 2], rounds);
    free(perId);
    free(handles);
    return 0;
  }
  if (argc < 4) {
    fprintf(
        stderr,
        "usage: window-info-calls IDS ROUNDS HWND... | --details ROUNDS HWND... | --list ROUNDS\n");
    return 2;
  }
  ids = atoi(argv[1]);
  rounds = atoi(argv[2]);
  handleCount = argc - 3;
  if (ids <= 0 || rounds <= 0) return 2;
  handles = (HWND*)malloc(sizeof(HWND) * (size_t)handleCount);
  perId = (double*)malloc(sizeof(double) * (size_t)rounds);
  if (handles == NULL || perId == NULL) return 1;
  for (i = 0; i < handleCount; ++i) handles[i] = (HWND)(intptr_t)_strtoi64(argv[3 + i], NULL, 10);

  QueryPerformanceFrequency(&frequency);
  for (round = 0; round < rounds; ++round) {
    QueryPerformanceCounter(&start);
    for (i = 0; i < ids; ++i) callsForId(handles[i % handleCount]);
    QueryPerformanceCounter(&end);
    perId[round] = (double)(end.QuadPart - start.QuadPart) * 1e6 / (double)frequency.QuadPart / ids;
  }
  qsort(perId, (size_t)rounds, sizeof(double), compareDoubles);
  printf("calls %d %.3f %.3f %d\n", ids, perId[0], perId[rounds / 2], rounds);
  free(perId);
  free(handles);
  return 0;
}
