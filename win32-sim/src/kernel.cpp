// Kernel objects: process and event handles, waits, modules and exports.
#include <dlfcn.h>
#include <link.h>
#include <psapi.h>

#include <algorithm>
#include <cstring>

#include "state.h"

namespace win32sim {
namespace {

// Fixed module handles: the host executable's image base, kernel32, user32.
// Every other loaded module (each addon, the layer itself) is known by its
// base address, as a module handle is on the platform.
const uintptr_t kHostModule = 0x140000000ull;
const uintptr_t kKernel32Module = 0x7FFB10000000ull;
const uintptr_t kUser32Module = 0x7FFB20000000ull;

// The pointer leads into the handle map, so it is good only while d.mu is held and the entry
// exists. A caller that waits must copy what it needs first.
KernelHandle* findHandle(Desktop& d, HANDLE h) {
  auto it = d.kernelHandles.find(hv(h));
  return it == d.kernelHandles.end() ? nullptr : &it->second;
}

// A handle of another kind gives null just as an unknown one does, so SetEvent and ResetEvent
// report both as ERROR_INVALID_HANDLE.
std::shared_ptr<EventObject> findEvent(Desktop& d, HANDLE h) {
  KernelHandle* k = findHandle(d, h);
  if (!k || k->kind != KernelHandle::Event) return nullptr;
  return k->event;
}

// The host process never counts as gone, while a pid with no entry does; that is how removeProcess
// ends a wait.
bool processGone(Desktop& d, uint32_t pid) {
  if (pid == d.hostPid) return false;
  auto it = d.processes.find(pid);
  return it == d.processes.end() || it->second.gone;
}

// Knows two modules, with or without ".dll" and in any case: "KERNEL32.DLL" is cut to "KERNEL32"
// and matches. Any other name gives 0, loaded addons included.
uintptr_t moduleByName(const U16& rawName) {
  U16 name = rawName;
  static const char16_t kDll[] = u".dll";
  if (name.size() > 4 && equalsIgnoreCase(name.substr(name.size() - 4), kDll))
    name.resize(name.size() - 4);
  if (equalsIgnoreCase(name, u"kernel32")) return kKernel32Module;
  if (equalsIgnoreCase(name, u"user32")) return kUser32Module;
  return 0;
}

// Carries the address into checkMainProgram and the answer back out.
struct ExeRange {
  uintptr_t address;
  bool inside = false;
};

int checkMainProgram(struct dl_phdr_info* info, size_t, void* data) {
  auto* r = static_cast<ExeRange*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    // Only loadable segments are mapped into memory, so the other headers say nothing about where
    // an address lies.
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (r->address >= start && r->address < start + ph.p_memsz) r->inside = true;
  }
  return 1;  // the first entry is the main program
}

// An address inside the host executable gives the host's handle, one inside
// another loaded shared object (an addon) that object's base address,
// anything else nothing.
uintptr_t moduleFromAddress(const void* address) {
  ExeRange r{reinterpret_cast<uintptr_t>(address)};
  dl_iterate_phdr(checkMainProgram, &r);
  // The executable must be ruled out first, because dladdr would give its real base address
  // instead of the fixed host handle.
  if (r.inside) return kHostModule;
  Dl_info info;
  if (dladdr(address, &info) && info.dli_fbase) return reinterpret_cast<uintptr_t>(info.dli_fbase);
  return 0;
}

// The path must already be resolved by realpath, since findByPath compares it with resolved names.
struct PathSearch {
  std::string path;
  uintptr_t module = 0;
};

int findByPath(struct dl_phdr_info* info, size_t, void* data) {
  auto* s = static_cast<PathSearch*>(data);
  // An entry without a name cannot be matched by path; returning 0 lets the iteration go on to the
  // next object.
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  // realpath allocates its result, which is freed below on both outcomes; for a name that does not
  // resolve it is null, and free accepts that.
  char* real = realpath(info->dlpi_name, nullptr);
  const bool same = real && s->path == real;
  free(real);
  if (!same) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
    // Going through moduleFromAddress gives the same value that GetModuleHandleExW returns for an
    // address in this object, so the two can be compared.
    s->module = moduleFromAddress(
        reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
    break;
  }
  return 1;
}

}  // namespace

ModuleHandles moduleHandles() {
  // The function's own address identifies the module this layer was loaded as.
  return {kHostModule, moduleFromAddress(reinterpret_cast<const void*>(&moduleHandles)),
          kKernel32Module};
}

uintptr_t moduleHandleOf(const std::string& path) {
  // Resolving links and relative parts first lets different spellings of one file match. A path
  // that does not exist gives 0, as does a file that is not loaded.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return 0;
  PathSearch s{real};
  free(real);
  dl_iterate_phdr(findByPath, &s);
  return s.module;
}

bool isLoadedModule(uintptr_t m) {
  if (m == kHostModule) return true;
  Dl_info info;
  // The value must be the exact base; an address further inside a module is not a handle.
  return m != 0 && dladdr(reinterpret_cast<const void*>(m), &info) &&
         reinterpret_cast<uintptr_t>(info.dli_fbase) == m;
}

// Returns the first entry with this type and id, or null. The pointer leads into the stored table,
// which a new registration of the same module replaces, so use it under d.mu.
const ModuleResource* findModuleResource(Desktop& d, uintptr_t module, ResourceType type,
                                         uint32_t id) {
  auto it = d.moduleResources.find(module);
  if (it == d.moduleResources.end()) return nullptr;
  for (const ModuleResource& r : it->second)
    if (r.type == type && r.id == id) return &r;
  return nullptr;
}

}  // namespace win32sim

using namespace win32sim;

// These four are declared here so that GetProcAddress can hand out their addresses.
extern "C" DPI_AWARENESS_CONTEXT WINAPI simSetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT);
extern "C" UINT WINAPI simGetDpiForWindow(HWND);
extern "C" BOOL WINAPI simSystemParametersInfoForDpi(UINT, UINT, PVOID, UINT, UINT);
extern "C" int WINAPI simGetSystemMetricsForDpi(int, UINT);

extern "C" {

// The anchor is any address inside the registering module and serves only to find its handle. The
// entries are copied, and a second registration replaces the first instead of adding to it.
void win32simRegisterModuleResources(const void* anchor, const ModuleResource* table,
                                     uint32_t count) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.moduleResources[moduleFromAddress(anchor)].assign(table, table + count);
}

HANDLE WINAPI OpenProcess(DWORD access, BOOL inherit, DWORD pid) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "OpenProcess", {arg("access", access), arg("inherit", inherit), arg("pid", pid)},
            std::to_string(pid)))
    return nullptr;
  U16 path;
  if (pid == 0) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The host is checked before the process table, so an entry there with the same pid cannot deny
  // access to it.
  if (pid == d.hostPid) {
    path = d.hostImagePath;
  } else {
    auto it = d.processes.find(pid);
    if (it == d.processes.end() || it->second.gone) {
      setLastErrorValue(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (it->second.accessDenied) {
      setLastErrorValue(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    path = it->second.imagePath;
  }
  uintptr_t h = d.newHandle();
  KernelHandle& k = d.kernelHandles[h];
  k.kind = KernelHandle::Process;
  k.pid = pid;
  // The access rights are not judged here but stored, and K32GetProcessImageFileNameW checks them
  // later.
  k.access = access;
  // The handle keeps its own copy of the path, so it still answers after the process entry is
  // changed or removed.
  k.imagePath = path;
  return toHandle<HANDLE>(h);
}

DWORD WINAPI K32GetProcessImageFileNameW(HANDLE process, LPWSTR buffer, DWORD size) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "K32GetProcessImageFileNameW", {argHandle("process", process), arg("size", size)}))
    return 0;
  KernelHandle* k = findHandle(d, process);
  if (!k || k->kind != KernelHandle::Process) {
    setLastErrorValue(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Either of the two query rights is enough.
  if (!(k->access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION))) {
    setLastErrorValue(ERROR_ACCESS_DENIED);
    return 0;
  }
  const U16& path = k->imagePath;
  if (!buffer && size > 0) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Room for the terminator is needed: a path of 10 units fits a size of 11. With size 10, nine
  // units and a terminator are written and the call still returns 0. A null buffer with size 0
  // also ends here, untouched.
  if (path.size() + 1 > size) {
    // Too small: the platform fills what fits and reports failure.
    if (size > 0) {
      std::memcpy(buffer, path.data(), (size - 1) * sizeof(char16_t));
      buffer[size - 1] = 0;
    }
    setLastErrorValue(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, path.data(), path.size() * sizeof(char16_t));
  buffer[path.size()] = 0;
  return static_cast<DWORD>(path.size());
}

BOOL WINAPI CloseHandle(HANDLE object) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "CloseHandle", {argHandle("handle", object)})) return FALSE;
  auto it = d.kernelHandles.find(hv(object));
  if (it == d.kernelHandles.end()) {
    setLastErrorValue(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only this handle goes. An event lives on while another handle or a running wait shares it.
  d.kernelHandles.erase(it);
  return TRUE;
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                           LPCWSTR name) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "CreateEventW",
            {arg("manualReset", manualReset), arg("initialState", initialState),
             argWide("name", name)}))
    return nullptr;
  U16 n = u16FromWide(name);
  std::shared_ptr<EventObject> ev;
  bool existed = false;
  // Unnamed events are never shared. A named one is looked up among the open handles, so its name
  // is free again once the last handle is closed.
  if (!n.empty()) {
    for (auto& [h, k] : d.kernelHandles) {
      if (k.kind == KernelHandle::Event && k.event->name == n) {
        ev = k.event;
        existed = true;
        break;
      }
    }
  }
  // For an event that already exists, manualReset and initialState are ignored and its present
  // state stays.
  if (!ev) {
    ev = std::make_shared<EventObject>();
    ev->manualReset = manualReset != FALSE;
    ev->signaled = initialState != FALSE;
    ev->name = n;
  }
  uintptr_t h = d.newHandle();
  KernelHandle& k = d.kernelHandles[h];
  k.kind = KernelHandle::Event;
  k.event = ev;
  // The last error is set on success too, because it is the caller's only sign of whether the
  // event is new or was opened.
  setLastErrorValue(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return toHandle<HANDLE>(h);
}

BOOL WINAPI SetEvent(HANDLE event) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SetEvent", {argHandle("event", event)})) return FALSE;
  auto ev = findEvent(d, event);
  if (!ev) {
    setLastErrorValue(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ev->signaled = true;
  // All waits share one condition variable, so every waiter wakes and tests its own condition
  // again. For an auto-reset event the first to get the lock clears the signal, and the others go
  // on waiting.
  d.changed.notify_all();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE event) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "ResetEvent", {argHandle("event", event)})) return FALSE;
  auto ev = findEvent(d, event);
  if (!ev) {
    setLastErrorValue(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // No waiter is notified, as clearing a signal cannot satisfy a wait.
  ev->signaled = false;
  return TRUE;
}

// Waits use the real clock, not the virtual one: kernel waits are not tied to
// the window manager's timers.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD ms) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "WaitForSingleObject", {argHandle("handle", handle), arg("ms", ms)}))
    return WAIT_FAILED;
  KernelHandle* k = findHandle(d, handle);
  if (!k) {
    setLastErrorValue(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // The deadline is fixed once, so wakeups for unrelated changes do not prolong the wait. With
  // INFINITE it is computed but not used.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (k->kind == KernelHandle::Event) {
    std::shared_ptr<EventObject> ev = k->event;  // stays alive if the handle is closed
    // While waits are held, even a signaled event satisfies nobody, but a finite wait still times
    // out.
    auto ready = [&] { return !d.eventWaitsHeld && ev->signaled; };
    // The count changes under d.mu, so eventWaiters sees a thread only once its wait has released
    // the lock.
    ++d.eventWaiters;
    bool signaled = true;
    if (ms == INFINITE)
      d.changed.wait(lk, ready);
    else
      signaled = d.changed.wait_until(lk, deadline, ready);
    --d.eventWaiters;
    if (!signaled) return WAIT_TIMEOUT;
    // Clearing the signal under the same lock that saw it set makes one SetEvent release just one
    // waiter of an auto-reset event.
    if (!ev->manualReset) ev->signaled = false;
    return WAIT_OBJECT_0;
  }
  // The pid is copied because the wait releases the lock, and CloseHandle may then erase the entry
  // k points to.
  uint32_t pid = k->pid;
  auto ready = [&] { return processGone(d, pid); };
  if (ms == INFINITE) {
    d.changed.wait(lk, ready);
  } else if (!d.changed.wait_until(lk, deadline, ready)) {
    return WAIT_TIMEOUT;
  }
  return WAIT_OBJECT_0;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::string n = name ? name : "";
  // A null name is passed as the number 0, which keeps it apart from an empty string.
  if (enter(d, "GetModuleHandleA", {name ? arg("name", n) : arg("name", int64_t(0))}, n))
    return nullptr;
  if (!name) return toHandle<HMODULE>(kHostModule);
  uintptr_t m = moduleByName(u16FromUtf8(n));
  if (!m) setLastErrorValue(ERROR_MOD_NOT_FOUND);
  return toHandle<HMODULE>(m);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetModuleHandleW", {argWide("name", name)}, nameForLog(name))) return nullptr;
  if (!name) return toHandle<HMODULE>(kHostModule);
  uintptr_t m = moduleByName(u16FromWide(name));
  if (!m) setLastErrorValue(ERROR_MOD_NOT_FOUND);
  return toHandle<HMODULE>(m);
}

BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // With this flag, name is an address and not text, so it must not be read as a string, not even
  // for the log.
  bool fromAddress = flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (enter(
          d, "GetModuleHandleExW",
          {arg("flags", flags), fromAddress ? argHandle("address", name) : argWide("name", name)}))
    return FALSE;
  if (!module) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uintptr_t m;
  // Null means different things in the two forms: no module for an address, the host executable
  // for a name.
  if (fromAddress) {
    m = name ? moduleFromAddress(name) : 0;
  } else {
    m = name ? moduleByName(u16FromWide(name)) : kHostModule;
  }
  *module = toHandle<HMODULE>(m);
  // The output has been written by now, so on failure the caller finds a null handle there.
  if (!m) {
    setLastErrorValue(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // A name that fits in 16 bits is an ordinal and must not be dereferenced; ordinal 12 becomes
  // "#12", which matches no export and so ends as not found.
  std::string n = !procName ? ""
                  : IS_INTRESOURCE(procName)
                      ? "#" + std::to_string(reinterpret_cast<uintptr_t>(procName))
                      : std::string(procName);
  if (enter(d, "GetProcAddress", {argHandle("module", module), arg("name", n)}, n)) return nullptr;
  // The per-thread DPI calls came with one Windows 10 release; 'none' has
  // none of them.
  if (hv(module) == kUser32Module && d.dpiCall != DpiCall::None) {
    // An unknown user32 name falls through to the error below, as do these four when the DPI calls
    // are set to none.
    if (n == "SetThreadDpiAwarenessContext")
      return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&simSetThreadDpiAwarenessContext));
    if (n == "GetDpiForWindow")
      return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&simGetDpiForWindow));
    if (n == "SystemParametersInfoForDpi")
      return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&simSystemParametersInfoForDpi));
    if (n == "GetSystemMetricsForDpi")
      return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&simGetSystemMetricsForDpi));
  }
  if (hv(module) != kKernel32Module) {
    // A valid module without the export and a handle that is no module give different errors.
    // user32 is named here because isLoadedModule does not know its fixed handle.
    setLastErrorValue(isLoadedModule(hv(module)) || hv(module) == kUser32Module
                          ? ERROR_PROC_NOT_FOUND
                          : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto exportOf = [](auto* f) { return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f)); };
  struct Export {
    const char* name;
    FARPROC address;
  };
  static const Export exports[] = {
      {"OpenProcess", exportOf(&OpenProcess)},
      {"CloseHandle", exportOf(&CloseHandle)},
      {"K32GetProcessImageFileNameW", exportOf(&K32GetProcessImageFileNameW)},
      {"GetCurrentProcessId", exportOf(&GetCurrentProcessId)},
      {"GetCurrentThreadId", exportOf(&GetCurrentThreadId)},
      {"GetLastError", exportOf(&GetLastError)},
      {"CreateEventW", exportOf(&CreateEventW)},
      {"SetEvent", exportOf(&SetEvent)},
      {"WaitForSingleObject", exportOf(&WaitForSingleObject)},
      {"WideCharToMultiByte", exportOf(&WideCharToMultiByte)},
  };
  // Names are compared exactly, case included, unlike module names.
  for (const auto& e : exports)
    if (n == e.name) return e.address;
  setLastErrorValue(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

}  // extern "C"

namespace win32sim {

void setHostProcess(std::optional<uint32_t> pid, std::optional<std::u16string> imagePath) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // An argument that is absent leaves the present value alone.
  if (pid) d.hostPid = *pid;
  if (imagePath) d.hostImagePath = *imagePath;
}

void holdEventWaits(bool on) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.eventWaitsHeld = on;
  // Waiters must be woken on release, since an event signaled during the hold has already sent its
  // notification.
  d.changed.notify_all();
}

int eventWaiters() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // Counts event waits only; waits on a process are not included.
  return d.eventWaiters;
}

uint32_t hostProcessId() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return d.hostPid;
}

void setProcess(const ProcessDesc& desc) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // Creates the entry or overwrites all its fields, so a description must be complete each time.
  ProcessEntry& p = d.processes[desc.pid];
  p.pid = desc.pid;
  p.imagePath = desc.imagePath;
  p.accessDenied = desc.accessDenied;
  p.gone = desc.gone;
  // Wakes waits on the process, which end if it is now marked gone.
  d.changed.notify_all();
}

bool removeProcess(uint32_t pid) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // Handles already open stay valid, and a wait on one of them now succeeds because the missing
  // entry counts as gone.
  bool had = d.processes.erase(pid) > 0;
  d.changed.notify_all();
  return had;
}

}  // namespace win32sim
