// Failure-injection hooks (allocation wrappers, thread start) and the real-time clock.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "sim-fixture.h"

// Checks the hooks that make allocations and thread starts fail, and the switch between real and
// virtual time. The failure tests arm a plan and then call the wrapper or the library's own
// function directly, so they know which call the plan counts.
extern "C" void* __wrap_malloc(size_t size);
extern "C" void* __wrap__Znam(size_t size);

using namespace simtest;

namespace {

TEST_F(Sim, MallocWrapperFailsTheChosenCalls) {
  // Two failures after one call that passes: the first works, the second and third fail, the
  // fourth works again.
  win32sim::failAllocations("malloc", 2, 1);
  std::vector<bool> got;
  for (int i = 0; i < 4; ++i) {
    void* p = __wrap_malloc(16);
    got.push_back(p != nullptr);
    free(p);
  }
  EXPECT_EQ(got, (std::vector<bool>{true, false, false, true}));
}

TEST_F(Sim, ArrayNewWrapperThrowsBadAlloc) {
  win32sim::failAllocations("new[]", 1, 0);
  EXPECT_THROW(__wrap__Znam(32), std::bad_alloc);
  void* p = __wrap__Znam(32);
  EXPECT_NE(p, nullptr);
  ::operator delete[](p);
  void* m = __wrap_malloc(8);
  EXPECT_NE(m, nullptr) << "plans are per kind";
  free(m);
}

void* noop(void*) { return nullptr; }

TEST_F(Sim, ThreadStartFailsOnlyOffTheMainThread) {
  // RTLD_NOLOAD only finds a library that is already loaded, so null means it is not part of this
  // process.
  void* lib = dlopen("libwin32sim.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  auto create = reinterpret_cast<Create>(dlsym(lib, "pthread_create"));
  ASSERT_NE(create, nullptr);

  // One failure is armed. The main thread does not use it up, so it is left for the first call in
  // the other thread.
  win32sim::failThreadStart(1, 0);
  pthread_t t;
  ASSERT_EQ(create(&t, nullptr, noop, nullptr), 0) << "the main thread is exempt";
  pthread_join(t, nullptr);

  int first = -1, second = -1;
  std::thread other([&] {
    pthread_t inner;
    first = create(&inner, nullptr, noop, nullptr);
    second = create(&inner, nullptr, noop, nullptr);
    // inner is set only when the start succeeded, so joining it after a failure would use an unset
    // value.
    if (second == 0) pthread_join(inner, nullptr);
  });
  other.join();
  EXPECT_EQ(first, EAGAIN);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(win32sim::threadStartFailures(), 1u);
  dlclose(lib);
}

TEST_F(Sim, RealTimeModeTicksWithoutAdvancing) {
  registerClass();
  std::atomic<int> ticks{0};
  std::atomic<HWND> window{nullptr};
  win32sim::setRealTime(true);
  std::thread loop([&] {
    // Created inside the thread because timer messages go to the queue of the thread that owns the
    // window.
    HWND w = createWindow();
    SetTimer(w, 1, 10, nullptr);
    window = w;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      // The third tick posts the quit message, which makes GetMessageW return 0 and ends the loop.
      if (m.message == WM_TIMER && ++ticks == 3) DestroyWindow(w), PostQuitMessage(0);
    }
  });
  loop.join();  // ends only after three ticks of the real clock
  EXPECT_EQ(ticks.load(), 3);

  win32sim::setRealTime(false);
  uint64_t frozen = win32sim::now();
  auto start = std::chrono::steady_clock::now();
  // Lets real time pass, so an unchanged now() means the virtual clock no longer follows it.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5))
    std::this_thread::yield();
  EXPECT_EQ(win32sim::now(), frozen) << "the virtual clock stands still again";
}

}  // namespace
