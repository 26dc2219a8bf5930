// Low-level mouse and keyboard hooks (WH_MOUSE_LL, WH_KEYBOARD_LL).
//
// As on the platform, a low-level hook is called in the context of the thread
// that installed it: the input waits while that thread takes it from its
// queue (inside GetMessageW or PeekMessageW) and runs the procedure. Hooks
// are called newest first; the first that returns non-zero swallows the
// input, which then reaches no window. CallNextHookEx answers 0: the chain
// goes on only when the procedure returns that. A hook whose thread does not
// answer within LowLevelHooksTimeout (at most 1 s, as Windows 10 caps it) is
// passed over and silently removed: the input goes on to the next hook, and
// that hook is never called again (its thread is not told; its
// UnhookWindowsHookEx still succeeds). The cursor moves by SetCursorPos are
// not input and call no hook.
#include <algorithm>
#include <chrono>

#include "state.h"

namespace win32sim {

namespace {

const char* hookName(int kind) {
  return kind == WH_MOUSE_LL ? "WH_MOUSE_LL" : kind == WH_KEYBOARD_LL ? "WH_KEYBOARD_LL" : "";
}

}  // namespace

bool inputSwallowed(Desktop& d, std::unique_lock<std::mutex>& lk, int kind, WPARAM wParam,
                    const MSLLHOOKSTRUCT* mouse, const KBDLLHOOKSTRUCT* key) {
  // The hooks as they are when the input comes; one removed meanwhile is
  // still asked, as a call already on its way.
  std::vector<InputHook> hooks;
  for (const InputHook& h : d.inputHooks)
    if (h.kind == kind && !h.removed) hooks.push_back(h);
  for (const InputHook& h : hooks) {
    auto call = std::make_shared<HookCall>();
    call->proc = h.proc;
    call->kind = kind;
    call->wParam = wParam;
    if (mouse) call->mouse = *mouse;
    if (key) call->key = *key;
    if (h.tid == currentThreadId()) {
      lk.unlock();
      LPARAM lp = kind == WH_MOUSE_LL ? reinterpret_cast<LPARAM>(&call->mouse)
                                      : reinterpret_cast<LPARAM>(&call->key);
      call->result = h.proc(HC_ACTION, wParam, lp);
      lk.lock();
    } else {
      auto q = d.queues.find(h.tid);
      if (q == d.queues.end()) continue;
      q->second.hookCalls.push_back(call);
      d.changed.notify_all();
      const auto timeout = std::chrono::milliseconds(d.lowLevelHooksTimeoutMs);
      if (!d.changed.wait_for(lk, timeout, [&] { return call->done; })) {
        // The call is dropped if the thread has not taken it yet; one under
        // way runs to its end, and its answer is not heard.
        q = d.queues.find(h.tid);
        if (q != d.queues.end()) {
          auto& calls = q->second.hookCalls;
          calls.erase(std::remove(calls.begin(), calls.end(), call), calls.end());
        }
        for (InputHook& live : d.inputHooks)
          if (live.handle == h.handle) live.removed = true;
        continue;
      }
    }
    if (call->result != 0) return true;
  }
  return false;
}

bool runHookCall(Desktop& d, std::unique_lock<std::mutex>& lk, Queue& q) {
  if (q.hookCalls.empty()) return false;
  std::shared_ptr<HookCall> call = q.hookCalls.front();
  q.hookCalls.pop_front();
  lk.unlock();
  LPARAM lp = call->kind == WH_MOUSE_LL ? reinterpret_cast<LPARAM>(&call->mouse)
                                        : reinterpret_cast<LPARAM>(&call->key);
  LRESULT result = call->proc(HC_ACTION, call->wParam, lp);
  lk.lock();
  call->result = result;
  call->done = true;
  d.changed.notify_all();
  return true;
}

void removeThreadHooks(Desktop& d, uint32_t tid) {
  d.inputHooks.erase(std::remove_if(d.inputHooks.begin(), d.inputHooks.end(),
                                    [tid](const InputHook& h) { return h.tid == tid; }),
                     d.inputHooks.end());
  auto q = d.queues.find(tid);
  if (q == d.queues.end()) return;
  for (auto& call : q->second.hookCalls) call->done = true;
  q->second.hookCalls.clear();
}

std::vector<HookInfo> listInputHooks() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<HookInfo> out;
  for (const InputHook& h : d.inputHooks)
    if (!h.removed) out.push_back({h.handle, hookName(h.kind), h.tid});
  return out;
}

void setLowLevelHooksTimeout(int ms) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.lowLevelHooksTimeoutMs = std::clamp(ms, 1, 1000);
}

}  // namespace win32sim

using namespace win32sim;

extern "C" {

HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE hmod, DWORD threadId) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SetWindowsHookExW",
            {arg("idHook", idHook), argHandle("hmod", hmod), arg("threadId", threadId)},
            hookName(idHook)))
    return nullptr;
  if (idHook != WH_MOUSE_LL && idHook != WH_KEYBOARD_LL) {
    setLastErrorValue(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!proc) {
    setLastErrorValue(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  // Low-level hooks are global: no thread, and the module that holds the
  // procedure.
  if (threadId != 0) {
    setLastErrorValue(ERROR_GLOBAL_ONLY_HOOK);
    return nullptr;
  }
  if (!hmod) {
    setLastErrorValue(ERROR_HOOK_NEEDS_HMOD);
    return nullptr;
  }
  ensureQueue(d);
  InputHook h;
  h.handle = d.newHandle();
  h.kind = idHook;
  h.proc = proc;
  h.tid = currentThreadId();
  d.inputHooks.insert(d.inputHooks.begin(), h);
  return toHandle<HHOOK>(h.handle);
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "UnhookWindowsHookEx", {argHandle("hook", hook)})) return FALSE;
  auto it = std::find_if(d.inputHooks.begin(), d.inputHooks.end(),
                         [&](const InputHook& h) { return h.handle == hv(hook); });
  if (it == d.inputHooks.end()) {
    setLastErrorValue(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  d.inputHooks.erase(it);
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM) {
  enterUnlocked("CallNextHookEx",
                {argHandle("hook", hook), arg("code", code), arg("wParam", int64_t(wParam))});
  return 0;
}

}  // extern "C"
