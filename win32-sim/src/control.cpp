// Control surface: reset, call log, failure injection and object counts.
#include "state.h"

namespace win32sim {

void resetAllocationFailures();

void reset() {
  {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> lk(d.mu);
    // The inner block frees d.mu before resetAllocationFailures runs. Waiters on d.changed are
    // woken to look at the cleared state.
    d.resetTestState();
    d.changed.notify_all();
  }
  resetAllocationFailures();
}

uint32_t currentThreadIdForTests() { return currentThreadId(); }

// An empty `api` selects every record. `clear` empties the whole log, including records of other
// calls that were not returned.
std::vector<CallRecord> callLog(const std::string& api, bool clear) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<CallRecord> out;
  for (const auto& r : d.log)
    if (api.empty() || r.api == api) out.push_back(r);
  if (clear) d.log.clear();
  return out;
}

void clearCallLog() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.log.clear();
}

// Records already in the log stay when it is turned off.
void setCallLogEnabled(bool on) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.logEnabled = on;
}

void failNext(const std::string& api, int count, int skip, std::optional<std::string> match,
              std::optional<uint32_t> error) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  FailureRule r;
  r.api = api;
  r.count = count;
  r.skip = skip;
  r.match = std::move(match);
  // Without `error` the rule keeps the default from FailureRule.
  if (error) r.error = *error;
  // A count of 0 or less adds no rule.
  if (count > 0) d.failures.push_back(r);
}

void destroyOnCall(const std::string& api, uintptr_t hwnd, int skip,
                   std::optional<std::string> match) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  DestroyRule r;
  r.api = api;
  r.hwnd = hwnd;
  r.skip = skip;
  r.match = std::move(match);
  d.destroyRules.push_back(r);
}

void holdCalls(const std::string& api, std::optional<std::string> match, uint32_t thread) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.holds.push_back({api, std::move(match), thread});
}

void releaseCalls() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // Clear the holds before notifying, so that a woken thread finds none left. This drops every
  // hold, whatever its call or thread.
  d.holds.clear();
  d.holdsChanged.notify_all();
}

int heldCalls() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return d.heldCalls;
}

// Destroy rules and holds stay in force.
void clearFailures() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.failures.clear();
}

// Everything is read under one lock, so the numbers belong to the same moment.
Counts counts() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  Counts c;
  for (const auto& [h, k] : d.kernelHandles) {
    ++c.handles;
    // Any kind other than Process counts as an event.
    if (k.kind == KernelHandle::Process)
      ++c.processHandles;
    else
      ++c.eventHandles;
  }
  c.dcs = d.dcs.size();
  // Bitmaps count here and again on their own, while DCs are kept apart. The stock bitmap is in no
  // map and is not counted.
  c.gdiObjects = d.brushes.size() + d.bitmaps.size() + d.fonts.size();
  c.bitmaps = d.bitmaps.size();
  // Four bytes a pixel: a 100x50 bitmap adds 20,000.
  for (const auto& [h, b] : d.bitmaps) c.bitmapBytes += b.bits.size() * sizeof(uint32_t);
  // System cursors are shared and DestroyCursor leaves them in place, so counting them would look
  // like a leak.
  for (const auto& [h, cur] : d.cursors)
    if (!cur.system) ++c.cursors;
  for (const auto& [h, w] : d.windows)
    if (!w.foreign) ++c.windows;
  c.classes = d.classes.size();
  c.timers = d.timers.size();
  c.queues = d.queues.size();
  c.windowsLostAtThreadExit = d.windowsLostAtThreadExit;
  c.hooks = d.inputHooks.size();
  return c;
}

}  // namespace win32sim
