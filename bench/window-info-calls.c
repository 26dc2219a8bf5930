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
 */
#include <windows.h>
#include <psapi.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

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

static int compareDoubles(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  int ids, rounds, handleCount, round, i;
  HWND* handles;
  double* perId;
  LARGE_INTEGER frequency, start, end;
  if (argc < 4) {
    fprintf(stderr, "usage: window-info-calls IDS ROUNDS HWND...\n");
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
