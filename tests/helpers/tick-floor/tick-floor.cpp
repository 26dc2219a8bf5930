// tick-floor.node: the floor under an idle pick's cost, for the picker
// benchmark. A thread of its own creates a hidden window and runs a 100 ms
// window timer (the picker's period) with a message loop, as the picker's UI
// thread does; each WM_TIMER does nothing ("empty") or reads the cursor
// position and the window under it ("position", GetCursorPos and
// WindowFromPoint, the calls of a picker tick at rest).
//
//   start(mode) -> true, or false when a timer runs already or the thread or
//                  window could not be made
//   stop()      -> the number of WM_TIMER messages handled, null when none ran
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include <napi.h>

#include "napi_static_module.h"

namespace {

constexpr UINT_PTR timerId = 1;
constexpr UINT periodMs = 100;
constexpr WCHAR className[] = L"tick_floor_cls";

std::thread worker;
std::atomic<HWND> window{nullptr};
std::atomic<unsigned long> ticks{0};
bool withPosition = false;

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == timerId) {
    ticks.fetch_add(1, std::memory_order_relaxed);
    if (withPosition) {
      POINT at;
      if (GetCursorPos(&at)) WindowFromPoint(at);
    }
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Runs on the timer's thread; `ready` is set once the window exists or failed.
void run(HANDLE ready) {
  WNDCLASSEXW cls = {};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = windowProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = className;
  RegisterClassExW(&cls);
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, cls.hInstance, nullptr);
  if (hwnd != nullptr && SetTimer(hwnd, timerId, periodMs, nullptr) == 0) {
    DestroyWindow(hwnd);
    hwnd = nullptr;
  }
  window.store(hwnd);
  SetEvent(ready);
  if (hwnd == nullptr) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  UnregisterClassW(className, cls.hInstance);
}

Napi::Value Start(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (worker.joinable()) return Napi::Boolean::New(env, false);
  const std::string mode = info[0].As<Napi::String>().Utf8Value();
  if (mode != "empty" && mode != "position") {
    Napi::TypeError::New(env, "mode: \"empty\" or \"position\"").ThrowAsJavaScriptException();
    return env.Undefined();
  }
  withPosition = mode == "position";
  ticks.store(0);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (ready == nullptr) return Napi::Boolean::New(env, false);
  worker = std::thread(run, ready);
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  if (window.load() == nullptr) {
    worker.join();
    return Napi::Boolean::New(env, false);
  }
  return Napi::Boolean::New(env, true);
}

Napi::Value Stop(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!worker.joinable()) return env.Null();
  HWND hwnd = window.exchange(nullptr);
  if (hwnd != nullptr) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  worker.join();
  return Napi::Number::New(env, static_cast<double>(ticks.load()));
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("start", Napi::Function::New<Start>(env));
  exports.Set("stop", Napi::Function::New<Stop>(env));
  return exports;
}

}  // namespace

NAPI_STATIC_MODULE(tick_floor, Init)
