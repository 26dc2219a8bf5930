// Link-time hooks for failure injection on Linux.
//
// velquist.node is linked with --wrap=malloc and tintaro.node with
// --wrap=_Znam, so their own calls land here. pthread_create is interposed only
// when libwin32sim.so is LD_PRELOADed into node; otherwise the process's own
// pthread_create wins the symbol lookup and this one is never called.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "../control/control.h"

namespace win32sim {
namespace {

struct Plan {
  int skip = 0;
  int count = 0;
  uint64_t failed = 0;
  // True when this call is to fail.
  bool next() {
    if (count <= 0) return false;
    if (skip > 0) {
      --skip;
      return false;
    }
    --count;
    ++failed;
    return true;
  }
};

std::mutex planMutex;
Plan mallocPlan, newArrayPlan, threadPlan;

bool shouldFail(Plan& p) {
  std::lock_guard<std::mutex> lk(planMutex);
  return p.next();
}

}  // namespace

void resetAllocationFailures() {
  std::lock_guard<std::mutex> lk(planMutex);
  mallocPlan = Plan{};
  newArrayPlan = Plan{};
  threadPlan = Plan{};
}

void failAllocations(const std::string& kind, int count, int skip) {
  std::lock_guard<std::mutex> lk(planMutex);
  Plan& p = kind == "new[]" ? newArrayPlan : mallocPlan;
  p.count = count;
  p.skip = skip;
}

void failThreadStart(int count, int skip) {
  std::lock_guard<std::mutex> lk(planMutex);
  threadPlan.count = count;
  threadPlan.skip = skip;
}

uint64_t threadStartFailures() {
  std::lock_guard<std::mutex> lk(planMutex);
  return threadPlan.failed;
}

}  // namespace win32sim

extern "C" {

__attribute__((visibility("default"))) void* __wrap_malloc(size_t size) {
  if (win32sim::shouldFail(win32sim::mallocPlan)) {
    errno = ENOMEM;
    return nullptr;
  }
  return malloc(size);
}

__attribute__((visibility("default"))) void* __wrap__Znam(size_t size) {
  if (win32sim::shouldFail(win32sim::newArrayPlan)) throw std::bad_alloc();
  return ::operator new[](size);
}

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Threads that node itself starts come from its main thread; module threads
// (the pool's workers starting a UI thread) come from other threads.
__attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                          const pthread_attr_t* attr,
                                                          void* (*start)(void*), void* arg) {
  static PthreadCreate real = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  bool mainThread = syscall(SYS_gettid) == getpid();
  if (!mainThread && win32sim::shouldFail(win32sim::threadPlan)) return EAGAIN;
  return real(thread, attr, start, arg);
}

}  // extern "C"
