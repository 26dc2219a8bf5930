// A thread that pumps messages for hooks the system calls on it, per-monitor
// DPI aware (PerMonitorDpiScope): started through a promise that reports its
// set-up, stopped by a posted message.
#pragma once

#include <windows.h>

#include <functional>
#include <future>
#include <thread>

class MessageThread {
 public:
  // What the thread does around its loop, on the thread itself: `setUp` once
  // its queue exists (0 to go on, else an error: the thread ends at once, and
  // start() gives the error); `threadMessage` for each message posted to the
  // thread other than the stop message (windows' messages are dispatched);
  // `tearDown` after the loop.
  struct Work {
    std::function<DWORD()> setUp;
    std::function<void(const MSG&)> threadMessage;
    std::function<void()> tearDown;
  };

  MessageThread() = default;
  ~MessageThread() { stop(); }
  MessageThread(const MessageThread&) = delete;
  MessageThread& operator=(const MessageThread&) = delete;

  // Starts the thread and waits for its set-up: 0 when it runs, else the
  // set-up's error. Throws std::system_error if the thread cannot start.
  DWORD start(Work work);
  // Posts the stop message until the thread has ended, then joins it: a
  // post can be refused for a while (a full queue), and under Wine a posted
  // message was seen to wait until later input reached the thread. Nothing
  // for a thread that does not run.
  void stop() noexcept;
  bool running() const { return thread_.joinable(); }
  // The thread's id while it runs, for posting to it.
  DWORD id() const { return id_; }

 private:
  void run(std::promise<DWORD>* started);

  Work work_;
  std::thread thread_;
  DWORD id_ = 0;
  std::promise<void> ended_;
  std::future<void> endedFuture_;
};
