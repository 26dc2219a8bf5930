// See message_thread.h.
#include "message_thread.h"

#include <chrono>
#include <utility>

#include "per_monitor_dpi.h"

namespace {

// Posted to the thread to end its loop; no window message uses it.
constexpr UINT stopMessage = WM_APP + 0x3FF0;

}  // namespace

DWORD MessageThread::start(Work work) {
  work_ = std::move(work);
  ended_ = std::promise<void>();
  endedFuture_ = ended_.get_future();
  std::promise<DWORD> started;
  std::future<DWORD> result = started.get_future();
  thread_ = std::thread(&MessageThread::run, this, &started);
  const DWORD error = result.get();
  if (error != 0) {
    thread_.join();
    id_ = 0;
  }
  return error;
}

void MessageThread::run(std::promise<DWORD>* started) {
  // Points and rectangles in physical pixels, as the callers' threads have them.
  PerMonitorDpiScope dpi;
  MSG msg;
  // The thread's queue, before anyone may post to it.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  id_ = GetCurrentThreadId();
  const DWORD error = work_.setUp ? work_.setUp() : 0;
  started->set_value(error);
  if (error != 0) {
    ended_.set_value();
    return;
  }
  // GetMessageW fails only for a bad window or message pointer, which this
  // loop never passes.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == stopMessage) break;
    if (msg.hwnd == nullptr && work_.threadMessage) {
      work_.threadMessage(msg);
      continue;
    }
    DispatchMessageW(&msg);
  }
  if (work_.tearDown) work_.tearDown();
  ended_.set_value();
}

void MessageThread::stop() noexcept {
  if (!thread_.joinable()) return;
  do {
    PostThreadMessageW(id_, stopMessage, 0, 0);
  } while (endedFuture_.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
  try {
    thread_.join();
  } catch (...) {
  }
  id_ = 0;
}
