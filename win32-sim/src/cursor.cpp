// Cursors: the system cursors and those modules carry in their resources,
// the current cursor and the cursor's position.
#include "state.h"

namespace win32sim {
namespace {

bool isSystemCursorId(uintptr_t id) { return id >= 32512 && id <= 32651; }

}  // namespace
}  // namespace win32sim

using namespace win32sim;

extern "C" {

// Cursor resources: the system cursors (no module, IDC_x) and the cursors a
// module carries in its resources. Each successful load of a module's cursor
// gives a new handle, so that loads and DestroyCursor calls can be counted.
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::string n = nameForLog(name);
  if (enter(d, "LoadCursorW", {argHandle("module", instance), arg("name", n)}, n)) return nullptr;
  uintptr_t id = IS_INTRESOURCE(name) ? uintptr_t(name) : 0;
  if (!instance && isSystemCursorId(id)) {
    auto it = d.systemCursors.find(uint32_t(id));
    if (it == d.systemCursors.end()) {
      uintptr_t h = d.newHandle();
      d.cursors[h] = {0, uint32_t(id), true};
      it = d.systemCursors.emplace(uint32_t(id), h).first;
    }
    return toHandle<HCURSOR>(it->second);
  }
  if (instance && id && findModuleResource(d, hv(instance), ResourceCursor, uint32_t(id))) {
    uintptr_t h = d.newHandle();
    d.cursors[h] = {hv(instance), uint32_t(id), false};
    return toHandle<HCURSOR>(h);
  }
  setLastErrorValue(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

BOOL WINAPI DestroyCursor(HCURSOR cursor) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "DestroyCursor", {argHandle("cursor", cursor)})) return FALSE;
  auto it = d.cursors.find(hv(cursor));
  if (it == d.cursors.end()) {
    setLastErrorValue(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if (!it->second.system) d.cursors.erase(it);
  return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  enter(d, "SetCursor", {argHandle("cursor", cursor)});
  uintptr_t previous = d.currentCursor;
  d.currentCursor = hv(cursor);
  return toHandle<HCURSOR>(previous);
}

BOOL WINAPI GetCursorPos(LPPOINT pt) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetCursorPos", {})) return FALSE;
  if (!pt) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pt = {toLogical(d, d.cursorPos.x), toLogical(d, d.cursorPos.y)};
  return TRUE;
}

}  // extern "C"

// ---- control surface ---------------------------------------------------------

namespace win32sim {

CursorState currentCursor() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  CursorState s;
  s.handle = d.currentCursor;
  auto it = d.cursors.find(d.currentCursor);
  if (it != d.cursors.end()) {
    s.module = it->second.module;
    s.resource = it->second.resource;
    s.system = it->second.system;
  }
  return s;
}

}  // namespace win32sim
