// Kernel objects, processes, modules and code-page conversion.
#include <psapi.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <dlfcn.h>

#include "sim-fixture.h"

using namespace simtest;

// A function in a module that is neither the test binary nor the simulation layer. Only its
// address is used, to look up that module's handle.
extern "C" int resourceModuleAnchor();

namespace {

TEST_F(Sim, AutoResetEventWakesOneWaitAndResets) {
  // The second argument asks for auto-reset and the third for an unsignalled start, so the first
  // zero-timeout wait, which only polls, has to time out.
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, L"");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_TIMEOUT));
  SetEvent(e);
  SetEvent(e);  // signals before a wait count once
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_TIMEOUT)) << "the wait reset it";
  EXPECT_TRUE(CloseHandle(e));
}

TEST_F(Sim, ManualResetEventStaysSignalled) {
  // Manual-reset and signalled from the start. A successful wait takes nothing from such an event,
  // so both waits succeed and only ResetEvent ends the signal.
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_OBJECT_0));
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_TIMEOUT));
  CloseHandle(e);
}

TEST_F(Sim, InfiniteWaitEndsWhenAnotherThreadSignals) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // A start value that differs from the wait result expected below, so a wait that never stored
  // its result would show.
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(e, INFINITE); });
  // The waiter blocks until the event is set; the set may come before or
  // after it starts waiting, and either way it wakes exactly once.
  SetEvent(e);
  waiter.join();
  EXPECT_EQ(result.load(), DWORD(WAIT_OBJECT_0));
  // The waiter used up the single signal, so nothing is left for this poll.
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_TIMEOUT));
  CloseHandle(e);
}

TEST_F(Sim, HeldEventWaitsReturnOnlyAfterRelease) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // While held, a wait does not return even though its event is signalled. A timed wait still runs
  // out, here after 20 ms, and leaves the signal in place.
  win32sim::holdEventWaits(true);
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 20), DWORD(WAIT_TIMEOUT)) << "a timed wait times out";
  std::atomic<DWORD> result{0xDEAD};
  // The test then spins until eventWaiters() is 1, so the next SetEvent is sure to find the thread
  // inside its wait.
  std::thread waiter([&] { result = WaitForSingleObject(e, INFINITE); });
  while (win32sim::eventWaiters() != 1) std::this_thread::yield();
  // The event is still signalled from the first SetEvent. The two merge into one signal, which is
  // why a single wait is enough to reset it further down.
  SetEvent(e);
  // That something does not happen can only be checked by giving it time: a wait that ignored the
  // hold would have stored its result by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(result.load(), DWORD(0xDEAD)) << "signalled, yet still held";
  EXPECT_EQ(win32sim::eventWaiters(), 1);
  win32sim::holdEventWaits(false);
  waiter.join();
  EXPECT_EQ(result.load(), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(win32sim::eventWaiters(), 0);
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_TIMEOUT)) << "the one wait reset it";
  win32sim::holdEventWaits(true);
  // Called with the hold on, to show that reset() lifts it. The event handle stays usable
  // afterwards, as the next two calls rely on.
  win32sim::reset();
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_OBJECT_0)) << "reset releases the hold";
  CloseHandle(e);
}

TEST_F(Sim, NamedEventsShareOneObject) {
  HANDLE a = CreateEventW(nullptr, FALSE, FALSE, L"shared");
  // Creation succeeds both times, and only the last error tells a new object from an existing one,
  // so it is read before another call can change it.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  HANDLE b = CreateEventW(nullptr, FALSE, FALSE, L"shared");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Two handles to one object: a signal set through a satisfies a wait through b, and each handle
  // needs a CloseHandle of its own.
  EXPECT_NE(a, b);
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), DWORD(WAIT_OBJECT_0));
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(Sim, CloseHandleRefusesWhatIsNotAKernelHandle) {
  registerClass();
  HWND w = createWindow();
  HDC dc = GetDC(nullptr);
  HBRUSH brush = CreateSolidBrush(0);
  // A window, a device context, a brush and a small number that was never handed out: all are
  // refused with the same error.
  for (HANDLE h : {static_cast<HANDLE>(w), static_cast<HANDLE>(dc), static_cast<HANDLE>(brush),
                   reinterpret_cast<HANDLE>(uintptr_t(4))}) {
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Only the event counts here, although a window, a device context and a brush also exist.
  EXPECT_EQ(win32sim::counts().handles, 1u);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle(e)) << "closed twice";
  EXPECT_EQ(win32sim::counts().handles, 0u);
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_FAILED));
  // The refused CloseHandle calls did not release these, so each goes back through its own
  // function.
  ReleaseDC(nullptr, dc);
  DeleteObject(brush);
}

TEST_F(Sim, OpenProcessAnswersLikeWindows) {
  // The two flags decide how opening fails. The first, set for 200, gives access denied. The
  // second, set for 300, makes the process look as absent as 400, which was never set up.
  win32sim::setProcess({100, u"\\Device\\HarddiskVolume3\\Windows\\explorer.exe", false, false});
  win32sim::setProcess(
      {200, u"\\Device\\HarddiskVolume3\\Windows\\System32\\csrss.exe", true, false});
  win32sim::setProcess({300, u"\\Device\\HarddiskVolume3\\gone.exe", false, true});
  struct Case {
    DWORD pid;
    bool opens;
    DWORD error;
  };
  // The calling process needs no setProcess entry to be opened, while pid 0 is refused as an
  // invalid parameter.
  const Case cases[] = {
      {0, false, ERROR_INVALID_PARAMETER},   {100, true, 0},
      {200, false, ERROR_ACCESS_DENIED},     {300, false, ERROR_INVALID_PARAMETER},
      {400, false, ERROR_INVALID_PARAMETER}, {GetCurrentProcessId(), true, 0},
  };
  for (const auto& c : cases) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, c.pid);
    EXPECT_EQ(h != nullptr, c.opens) << "pid " << c.pid;
    // The last error is compared only after a failure, since a successful call need not set it.
    if (h)
      CloseHandle(h);
    else
      EXPECT_EQ(GetLastError(), c.error) << "pid " << c.pid;
  }
  EXPECT_EQ(win32sim::counts().processHandles, 0u);
}

// Keeps only the low byte of each character, so it is right for ASCII text alone, and the input
// has to end in NUL. ModulesAndExports also uses its address as one that lies in the test binary.
std::string narrow(const WCHAR* w) {
  std::string s;
  for (; *w; ++w) s += char(*w);
  return s;
}

TEST_F(Sim, ImageFileNameFitsOrFailsWithInsufficientBuffer) {
  const std::u16string path = u"\\Device\\HarddiskVolume3\\Windows\\explorer.exe";
  win32sim::setProcess({100, path, false, false});
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 100);
  WCHAR buf[MAX_PATH];
  // The returned length leaves out the terminator, but the buffer needs room for it.
  EXPECT_EQ(K32GetProcessImageFileNameW(h, buf, MAX_PATH), DWORD(path.size()));
  EXPECT_EQ(narrow(buf), "\\Device\\HarddiskVolume3\\Windows\\explorer.exe");
  EXPECT_EQ(K32GetProcessImageFileNameW(h, buf, DWORD(path.size())), 0u) << "no room for the NUL";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // The failed call still fills the buffer: the final "e" gives way to the NUL, so the text is cut
  // but terminated.
  EXPECT_EQ(narrow(buf), "\\Device\\HarddiskVolume3\\Windows\\explorer.ex");
  CloseHandle(h);

  // Opening succeeds with this right, but the handle does not allow queries, so the failure only
  // comes when the name is asked for.
  HANDLE noQuery = OpenProcess(PROCESS_TERMINATE, FALSE, 100);
  EXPECT_EQ(K32GetProcessImageFileNameW(noQuery, buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(noQuery);
  // A live kernel handle of the wrong type gives invalid handle, not access denied.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(K32GetProcessImageFileNameW(event, buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

TEST_F(Sim, ModulesAndExports) {
  HMODULE k = GetModuleHandleA("kernel32");
  ASSERT_NE(k, nullptr);
  // Letter case does not matter, and a name without an extension finds the same module as one with
  // ".dll".
  EXPECT_EQ(GetModuleHandleA("KERNEL32.DLL"), k);
  EXPECT_EQ(GetModuleHandleW(L"kernel32.dll"), k);
  EXPECT_EQ(GetModuleHandleA("nosuch"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  // The lookup by name has to give the very function this binary is linked to, not a wrapper
  // around it.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(k, "OpenProcess")),
            reinterpret_cast<void*>(&OpenProcess));
  EXPECT_EQ(GetProcAddress(k, "OpenProcessX"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));

  // A null name stands for the module that started the process, here the test binary.
  HMODULE host = GetModuleHandleW(nullptr);
  HMODULE fromCode = nullptr, fromLibrary = nullptr;
  // This test binary is the "host"; the layer itself is a loaded library.
  EXPECT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&narrow), &fromCode));
  EXPECT_EQ(fromCode, host);
  EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCWSTR>(&OpenProcess), &fromLibrary));
  EXPECT_EQ(uintptr_t(fromLibrary), win32sim::moduleHandles().addon);
  EXPECT_NE(fromLibrary, host);
  // Each loaded module has a handle of its own: its base address.
  HMODULE fromOther = nullptr;
  EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCWSTR>(&resourceModuleAnchor), &fromOther));
  EXPECT_NE(fromOther, nullptr);
  EXPECT_NE(fromOther, fromLibrary);
  EXPECT_NE(fromOther, host);
  Dl_info info;
  // Asks the system's loader where the module starts, as an independent check on the handle.
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&resourceModuleAnchor), &info));
  EXPECT_EQ(reinterpret_cast<void*>(fromOther), info.dli_fbase);
  EXPECT_EQ(win32sim::moduleHandleOf(info.dli_fname), uintptr_t(fromOther));
  EXPECT_EQ(win32sim::moduleHandleOf("/no/such/module.so"), 0u);
  int onTheStack = 0;
  // Starts out non-null, so the null check below proves that the failing call cleared it.
  HMODULE none = host;
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                  reinterpret_cast<LPCWSTR>(&onTheStack), &none));
  EXPECT_EQ(none, nullptr);
}

// One text in both encodings. Neither size includes the terminator, so the test adds 1 wherever a
// length of -1 is passed.
struct Utf8Case {
  std::u16string wide;
  std::string utf8;
};

TEST_F(Sim, Utf8ConversionBothWays) {
  const Utf8Case cases[] = {
      {u"explorer.exe", "explorer.exe"},
      {u"caf\u00e9.exe", "caf\xc3\xa9.exe"},
      {u"\u4e2d\u6587.exe", "\xe4\xb8\xad\xe6\x96\x87.exe"},
      {u"\U0001F600.exe", "\xf0\x9f\x98\x80.exe"},  // surrogate pair
  };
  for (const auto& c : cases) {
    const WCHAR* w = reinterpret_cast<const WCHAR*>(c.wide.c_str());
    // A null buffer asks for the size only. "café.exe" is 8 units and needs 9 bytes, or 10 with
    // -1. The emoji name is 6 units, as the emoji takes two, and needs 8 bytes.
    int n = WideCharToMultiByte(CP_UTF8, 0, w, int(c.wide.size()), nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(n, int(c.utf8.size())) << c.utf8;
    std::string out(size_t(n), '\0');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w, int(c.wide.size()), &out[0], n, nullptr, nullptr),
              n);
    EXPECT_EQ(out, c.utf8);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr), n + 1)
        << "-1 counts the terminator";

    int m = MultiByteToWideChar(CP_UTF8, 0, c.utf8.c_str(), -1, nullptr, 0);
    ASSERT_EQ(m, int(c.wide.size()) + 1);
    std::u16string back(size_t(m), u'\0');
    EXPECT_EQ(
        MultiByteToWideChar(CP_UTF8, 0, c.utf8.c_str(), -1, reinterpret_cast<WCHAR*>(&back[0]), m),
        m);
    // With -1 the terminator is converted too and ends up inside the string, so it is dropped
    // before the comparison.
    back.pop_back();
    EXPECT_EQ(back, c.wide);
  }
}

TEST_F(Sim, ConversionFailures) {
  // Needs 6 bytes in UTF-8: three letters, two for é and the NUL. The 4-byte buffer is therefore
  // too small.
  const WCHAR* w = L"abc\u00e9";
  char small[4];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w, -1, small, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // A length of 0 is an error, not an empty conversion, so callers have to treat empty text
  // themselves.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w, 0, small, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, &used), 0)
      << "UTF-8 takes no default character";
  // Here é becomes a single default character, which sets used: three letters, the replacement and
  // the NUL make 5.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, &used), 5);
  EXPECT_TRUE(used);
  // A high surrogate with no low one after it. With WC_ERR_INVALID_CHARS that is an error, and
  // without the flag it is replaced.
  const WCHAR lone[] = {0xD800, 'x', 0};
  EXPECT_EQ(
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, nullptr, 0, nullptr, nullptr),
      0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, nullptr, 0, nullptr, nullptr), 5)
      << "U+FFFD (3 bytes), x, NUL";

  WCHAR wide[32];
  // The text has 11 characters including the trailing space, so with the NUL it fits 12 units
  // exactly and fails with 11.
  EXPECT_EQ(MultiByteToWideChar(CP_OEMCP, 0, "0x00563412 ", -1, wide, 12), 12);
  EXPECT_EQ(narrow(wide), "0x00563412 ");
  EXPECT_EQ(MultiByteToWideChar(CP_OEMCP, 0, "0x00563412 ", -1, wide, 11), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

  // Fails the next call only, with nothing skipped and no name to match. The same call without a
  // rule would return 6.
  win32sim::failNext("WideCharToMultiByte", 1, 0, std::nullopt, ERROR_OUTOFMEMORY);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_OUTOFMEMORY));
}

}  // namespace
