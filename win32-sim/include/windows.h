// Win32 declarations for the Linux simulation build.
//
// The subset of kernel32/user32/gdi32 that the addons call, with the platform's
// names, signatures and documented values, so that plain Win32 sources compile
// unchanged against libwin32sim.so. Sizes follow 64-bit Windows (LLP64): LONG and
// DWORD are 32-bit, the *_PTR types 64-bit, wchar_t 16-bit (-fshort-wchar).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if !defined(__WCHAR_MAX__) || (__WCHAR_MAX__ > 0xFFFF)
#error "win32-sim needs a 16-bit wchar_t: compile with -fshort-wchar"
#endif

// ---------------------------------------------------------------------------
// Calling conventions and annotations (no-ops on x64 Linux)
#define WINAPI
#define CALLBACK
#define APIENTRY
#define WINAPIV
#define NTAPI
#define WINUSERAPI
#define WINBASEAPI
#define WINGDIAPI
#define CONST const
#define VOID void
#ifndef UNREFERENCED_PARAMETER
// The cast to void counts as a use, so a parameter that a fixed callback signature forces on a
// function raises no unused warning.
#define UNREFERENCED_PARAMETER(P) (void)(P)
#endif

// ---------------------------------------------------------------------------
// Basic types
typedef int BOOL;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef unsigned char BYTE;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef unsigned short WORD;
// Spelled unsigned int because unsigned long is 64 bits wide on x64 Linux; with long here,
// structure layouts and wrap-around arithmetic would differ from Windows.
typedef unsigned int DWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef unsigned int UINT;
typedef int INT;
// An int for the same reason as DWORD. A value with bit 31 set turns negative here, which the
// HRESULT macros further down rely on.
typedef int LONG;
typedef LONG* PLONG;
typedef unsigned int ULONG;
typedef short SHORT;
typedef unsigned short USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef float FLOAT;
typedef long long LONGLONG;
typedef unsigned long long ULONGLONG;

typedef long long INT_PTR;
// A long long type, while the uintptr_t of Linux is an unsigned long: equal in size but distinct
// in C++. Values convert freely, but a uintptr_t* does not pass as a UINT_PTR*, and overloads tell
// the two apart.
typedef unsigned long long UINT_PTR;
typedef long long LONG_PTR;
typedef unsigned long long ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// One UTF-16 unit, so a character beyond U+FFFF takes two. The C library's own wide functions,
// such as wcslen, are built for a 32-bit wchar_t on Linux and must not be given these strings.
typedef wchar_t WCHAR;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* LPCWCH;
typedef WCHAR* LPWCH;
typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* LPCCH;
typedef CHAR* LPCH;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;

// Gives each handle kind its own pointer type, so passing an HDC where an HWND is expected fails
// to compile. The struct exists only to make the types differ; a handle is an opaque value and
// must not be dereferenced.
#define DECLARE_HANDLE(name) \
  struct name##__ {          \
    int unused;              \
  };                         \
  typedef struct name##__* name

DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HPEN);
typedef HINSTANCE HMODULE;
// The same type as HICON, so the compiler does not notice when the two are swapped.
typedef HICON HCURSOR;
// Untyped, so that brushes, fonts and bitmaps all convert to it without a cast. The way back, such
// as from SelectObject's result to HBITMAP, needs a cast in C++.
typedef void* HGDIOBJ;

typedef WORD ATOM;
typedef DWORD COLORREF;
typedef DWORD* LPCOLORREF;

// In C++ the empty list means no parameters. A result of GetProcAddress therefore has to be cast
// to the function's real signature before it is called.
typedef INT_PTR(WINAPI* FARPROC)();
typedef INT_PTR(WINAPI* NEARPROC)();
typedef INT_PTR(WINAPI* PROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
// stddef.h, included above, defines NULL already, so that definition stays in force and this one
// is a fallback.
#define NULL 0
#endif

// Counts the terminating null: a buffer of this size holds a path of at most 259 units.
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFF

// ---------------------------------------------------------------------------
// Helper macros
#define ZeroMemory(dest, len) memset((dest), 0, (len))
// Takes the length before the fill byte, the reverse of memset, so a memset call cannot be renamed
// to this without swapping its last two arguments.
#define FillMemory(dest, len, fill) memset((dest), (fill), (len))
// Being memcpy, it needs source and destination that do not overlap.
#define CopyMemory(dest, src, len) memcpy((dest), (src), (len))

#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The result is unsigned. A coordinate packed into a message has to go through SHORT to get its
// sign back: x = -5 is stored as 0xFFFB, which reads as 65531 without that cast.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKEWORD(a, b) \
  ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
// The first argument becomes the low word: MAKELONG(0x1234, 0x5678) is 0x56781234. A high word of
// 0x8000 or more makes the LONG negative.
#define MAKELONG(a, b) \
  ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The step through DWORD stops sign extension into the upper 32 bits: for a high word of 0x8000
// and a low word of 0 the result is 0x80000000, not 0xFFFFFFFF80000000. The two macros below do
// the same.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))

// Tells an integer id from a string pointer by the bits above the low 16: 32512 gives true, an
// ordinary address false. A null pointer also gives true.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// Carries a 16-bit id in a pointer parameter. The result points to no text and must not be read as
// a string; the WORD cast drops higher bits, so 65537 becomes 1.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))

// Red sits in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211. Each argument is cut to a
// byte, so 256 becomes 0 rather than 255.
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
// Cannot collide with a colour built by RGB, whose top byte is 0.
#define CLR_INVALID 0xFFFFFFFF

// ---------------------------------------------------------------------------
// Error codes
#define ERROR_SUCCESS 0L
// The L suffix makes these constants 64-bit on Linux. Comparing them with a DWORD widens the DWORD
// without changing its value, so the tests come out as on Windows.
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_CURSOR_HANDLE 1402L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_INVALID_HOOK_HANDLE 1404L
#define ERROR_INVALID_HOOK_FILTER 1426L
#define ERROR_INVALID_FILTER_PROC 1427L
#define ERROR_HOOK_NEEDS_HMOD 1428L
#define ERROR_GLOBAL_ONLY_HOOK 1429L
#define ERROR_INVALID_MONITOR_HANDLE 1461L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// ---------------------------------------------------------------------------
// Kernel objects
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 0x00000102L
// Has the same bits as INFINITE but is a result, not a timeout. A wait that is tested just for
// WAIT_TIMEOUT would take this failure for a signalled object.
#define WAIT_FAILED 0xFFFFFFFF

#define PROCESS_TERMINATE 0x0001
#define PROCESS_VM_READ 0x0010
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#define SYNCHRONIZE 0x00100000L

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
// Changes the meaning of GetModuleHandleExW's name parameter: it is then an address inside the
// wanted module, cast to LPCWSTR. This is how a loaded library finds its own handle.
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// ---------------------------------------------------------------------------
// Code pages
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
// Makes a conversion to UTF-8 fail on a lone surrogate, with ERROR_NO_UNICODE_TRANSLATION; without
// it the bad unit is replaced and the call succeeds.
#define WC_ERR_INVALID_CHARS 0x00000080

// ---------------------------------------------------------------------------
// Geometry
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;

// Right and bottom lie just outside the area, so width is right - left. {10, 10, 30, 20} is 20 by
// 10 pixels, and its last column is 29.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

// ---------------------------------------------------------------------------
// Windows and messages
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef VOID(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// A message posted to a thread rather than a window has a null hwnd. DispatchMessageW has no
// window procedure to give it to, so the message loop must handle it itself.
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASSEXW {
  // Has to hold sizeof(WNDCLASSEXW) before registration. Zeroing the whole structure first keeps
  // the unused members null.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

// The lParam of WM_NCCREATE and WM_CREATE points to this, and lpCreateParams is the last argument
// of CreateWindowExW. Height comes before width and y before x, so positional initialisation in
// the usual order would swap them.
typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

// Low-level input hooks: called on the installing thread while it takes
// messages, before the input reaches any window.
DECLARE_HANDLE(HHOOK);
// A non-zero result swallows the input, so that it reaches no window. For a negative code the
// procedure must hand the call on with CallNextHookEx and return its result. It runs on the
// installing thread, so a slow procedure holds up input.
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
#define WH_KEYBOARD_LL 13
#define WH_MOUSE_LL 14
#define HC_ACTION 0
#define LLMHF_INJECTED 0x00000001
// The keyboard hook's injected bit differs from the mouse hook's 0x01, so each flag has to be
// tested against its own structure.
#define LLKHF_INJECTED 0x00000010
#define LLKHF_UP 0x00000080

// Reached through the hook's lParam, while wParam holds the message, such as WM_MOUSEMOVE. For a
// wheel message the high word of mouseData is the signed distance: -120 is stored as 0xFF88.
typedef struct tagMSLLHOOKSTRUCT {
  POINT pt;
  DWORD mouseData;
  DWORD flags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
} MSLLHOOKSTRUCT, *PMSLLHOOKSTRUCT, *LPMSLLHOOKSTRUCT;

typedef struct tagKBDLLHOOKSTRUCT {
  DWORD vkCode;
  DWORD scanCode;
  DWORD flags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
} KBDLLHOOKSTRUCT, *PKBDLLHOOKSTRUCT, *LPKBDLLHOOKSTRUCT;

// Includes the terminating null, which leaves 31 units for the name.
#define CCHDEVICENAME 32
typedef struct tagMONITORINFO {
  // Set by the caller before GetMonitorInfoW, and it says which structure was passed: 40 bytes for
  // this one, 104 for MONITORINFOEXW with its 32 two-byte units.
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

// Derives from the short form, so its address converts to the LPMONITORINFO that GetMonitorInfoW
// takes without a cast, and szDevice follows the shared members.
typedef struct tagMONITORINFOEXW : public tagMONITORINFO {
  WCHAR szDevice[CCHDEVICENAME];
} MONITORINFOEXW, *LPMONITORINFOEXW;

// Messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSCHAR 0x0106
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_MOUSEHWHEEL 0x020E
#define WM_DISPLAYCHANGE 0x007E
// Both words of wParam carry the DPI, so 144 arrives as 0x00900090; lParam points to the suggested
// window rectangle.
#define WM_DPICHANGED 0x02E0
#define WM_USER 0x0400
#define WM_APP 0x8000

// Hit-test codes (low word of WM_SETCURSOR's lParam)
#define HTNOWHERE 0
#define HTCLIENT 1

// WM_MOUSEACTIVATE answers.
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// Mouse key state (wParam of mouse messages)
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Virtual keys
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key on either side; VK_LMENU and VK_RMENU tell the sides apart.
#define VK_MENU 0x12
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70

// Window styles
#define WS_OVERLAPPED 0x00000000L
// With the L suffix this is a positive 64-bit number on Linux. Once stored in a LONG, as in
// CREATESTRUCTW's style, it is negative, so test it with & rather than by comparing the whole
// value.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, one of them WS_BORDER. A non-zero result of style & WS_CAPTION therefore does not
// prove a caption; compare the masked value with WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// WS_CAPTION, WS_SYSMENU and WS_THICKFRAME make 0x00CC0000. The remaining 0x00030000 are the
// minimize and maximize box bits, which have no names of their own here.
#define WS_OVERLAPPEDWINDOW 0x00CF0000L

#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOACTIVATE 0x08000000L

// INT_MIN, so that no real coordinate is likely to be mistaken for it.
#define CW_USEDEFAULT ((int)0x80000000)

// Class styles
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020

// System colors
#define COLOR_BACKGROUND 1
// As a class background the index is passed plus one, cast to HBRUSH, so that index 0 differs from
// a null brush. GetSysColor and GetSysColorBrush take the plain index.
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
// Shows the window in its normal size and place without activating it, whereas SW_SHOWNA keeps its
// current size and state.
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// SetWindowPos
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
// Needed whenever the stacking order should stay as it is: a zero hWndInsertAfter is HWND_TOP, not
// "no change". In the same way, zeros for position or size are applied unless SWP_NOMOVE or
// SWP_NOSIZE is given.
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOOWNERZORDER 0x0200

#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
// A parent for CreateWindowExW that makes a message-only window, unlike the four values above,
// which are placements for SetWindowPos.
#define HWND_MESSAGE ((HWND)-3)

// GetWindowLongPtr
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
// Zero until something is stored. A window procedure that keeps an object pointer here must expect
// null for messages that arrive before it has been set.
#define GWLP_USERDATA (-21)

// PeekMessage
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// RedrawWindow
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
// Paints before RedrawWindow returns instead of waiting for the message loop, so the window
// procedure may be re-entered from inside the call.
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// DrawText
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Takes effect just together with DT_SINGLELINE.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_NOPREFIX 0x00000800
#define DT_NOCLIP 0x00000100
// Measures instead of drawing: DrawTextW writes the needed size back into the rectangle, so pass a
// copy if the original is still wanted.
#define DT_CALCRECT 0x00000400

// Monitors
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001

// Bitmaps and raster operations
#define BI_RGB 0L
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020
// Combined with SRCCOPY by | to include layered windows in a copy from the screen.
#define CAPTUREBLT 0x40000000
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // Positive means the first row in memory is the bottom one, negative means it is the top one.
  // Rows are padded to 4 bytes: 3 pixels of 24 bits need 9 bytes and take 12.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

// Blue comes first in memory, the reverse of COLORREF. Copying a 32-bit pixel straight into a
// COLORREF would swap red and blue.
typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

// Filled by BeginPaint and handed back unchanged to EndPaint; hdc is valid between those two
// calls.
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);
// Returning FALSE ends the enumeration, and EnumWindows then returns FALSE too, so that result
// alone does not mean failure.
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

// Window placement; the normal position is in workspace coordinates for a
// top-level window without WS_EX_TOOLWINDOW.
typedef struct tagWINDOWPLACEMENT {
  // Set to sizeof(WINDOWPLACEMENT), 44 bytes, before the call.
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
} WINDOWPLACEMENT, *PWINDOWPLACEMENT, *LPWINDOWPLACEMENT;

// COM-style results (dwmapi, shcore)
typedef LONG HRESULT;
#define S_OK ((HRESULT)0L)
// The cast to the 32-bit HRESULT makes this negative, which FAILED tests for; as a plain 64-bit
// long it would be positive. The low word 0x57 is 87, ERROR_INVALID_PARAMETER.
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_HANDLE ((HRESULT)0x80070006L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Turns an error code into a failure value: 5 gives 0x80070005. Zero stays S_OK and an HRESULT
// that is already negative passes unchanged. The argument is evaluated more than once, so it
// should not be a call such as GetLastError().
#define HRESULT_FROM_WIN32(x) \
  ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x)&0x0000FFFF) | (7 << 16) | 0x80000000)))

// DPI awareness contexts (pseudo handles)
DECLARE_HANDLE(DPI_AWARENESS_CONTEXT);
// Fonts and the system metrics that carry them.
#define LF_FACESIZE 32
typedef struct tagLOGFONTW {
  // A negative height gives the character height without internal leading, a positive one the cell
  // height. 9 points at 96 DPI is -(9 * 96 / 72) = -12.
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
typedef struct tagNONCLIENTMETRICSW {
  // Set to the structure's size before the query. That is 504 bytes with the last member,
  // iPaddedBorderWidth, and 500 without it.
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
} NONCLIENTMETRICSW, *PNONCLIENTMETRICSW, *LPNONCLIENTMETRICSW;
#define SPI_GETNONCLIENTMETRICS 0x0029
#define FW_NORMAL 400
#define DEFAULT_CHARSET 1
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define DPI_AWARENESS_CONTEXT_UNAWARE ((DPI_AWARENESS_CONTEXT)-1)
#define DPI_AWARENESS_CONTEXT_SYSTEM_AWARE ((DPI_AWARENESS_CONTEXT)-2)
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE ((DPI_AWARENESS_CONTEXT)-3)
// May be refused where the first per-monitor context is accepted, so a caller has to check the
// result and fall back to DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE.
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ((DPI_AWARENESS_CONTEXT)-4)

// Standard cursors
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_HAND MAKEINTRESOURCEW(32649)

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// kernel32
DWORD WINAPI GetLastError(void);
VOID WINAPI SetLastError(DWORD dwErrCode);
DWORD WINAPI GetCurrentProcessId(void);
DWORD WINAPI GetCurrentThreadId(void);
// Wraps to 0 after about 49.7 days. Subtracting two readings as DWORD still gives the right
// interval: 0x00000010 - 0xFFFFFFF0 is 32 ms. Comparing them with < does not.
DWORD WINAPI GetTickCount(void);
// The calling thread's pseudo handle; a priority is recorded, not applied.
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
HANDLE WINAPI GetCurrentThread(void);
BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);

HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
BOOL WINAPI CloseHandle(HANDLE hObject);

// With bManualReset FALSE a successful wait resets the event and releases one thread; with TRUE it
// stays signalled until ResetEvent. Failure gives null.
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                           BOOL bInitialState, LPCWSTR lpName);
BOOL WINAPI SetEvent(HANDLE hEvent);
BOOL WINAPI ResetEvent(HANDLE hEvent);
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                               LPBOOL lpUsedDefaultChar);
// A zero cchWideChar asks for the needed length in units. With cbMultiByte -1 the terminating null
// is counted too: "ab" gives 3. With an explicit length no terminator is added.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// A null name gives the module of the process's executable, not of the library that makes the
// call.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// Null is a normal answer for a function the system lacks, so the result must be checked before
// the call. The DPI functions that this header leaves undeclared are reached this way.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// ---------------------------------------------------------------------------
// user32: windows
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx);
// Fails with ERROR_CLASS_HAS_WINDOWS while a window of the class exists, so destroy the windows
// first.
BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
// The window procedure runs for WM_NCCREATE and WM_CREATE before this returns, so it cannot rely
// on the caller having stored the handle yet.
HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                            HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
// Works for windows of the calling thread; another thread has to ask the owner, for example by a
// posted message.
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI UpdateWindow(HWND hWnd);
BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                         UINT uFlags);
// Zero can be a stored value or a failure. To tell them apart, call SetLastError(0) first and look
// at GetLastError afterwards.
LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Returns the thread id; the process id goes to the optional pointer. A window that is half
// destroyed can report process id 0 while IsWindow still says yes, so 0 needs its own handling.
DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI IsZoomed(HWND hWnd);
BOOL WINAPI IsIconic(HWND hWnd);
BOOL WINAPI IsWindowVisible(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
HWND WINAPI GetDesktopWindow(void);
HWND WINAPI GetForegroundWindow(void);
HWND WINAPI WindowFromPoint(POINT Point);
BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
// The window's text as the window manager holds it; never sends WM_GETTEXT.
int WINAPI InternalGetWindowText(HWND hWnd, LPWSTR pString, int cchMaxCount);
// nMaxCount includes the terminating null, and a longer name is cut to fit. Zero means failure.
int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);

// user32: messages and timers
BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Returns FALSE at once when nothing is waiting. Unlike GetMessageW it reports WM_QUIT as an
// ordinary message, so the loop must look for it itself.
BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg);
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns after the window procedure has answered. Between threads the caller blocks meanwhile, so
// two threads sending to each other need care; PostMessageW just queues.
LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
VOID WINAPI PostQuitMessage(int nExitCode);
// With a null window the id passed in is not used for a new timer, and the returned id is the one
// KillTimer needs.
UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// user32: cursors
HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
BOOL WINAPI DestroyCursor(HCURSOR hCursor);
HCURSOR WINAPI SetCursor(HCURSOR hCursor);
BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
BOOL WINAPI SetCursorPos(int X, int Y);

// user32: keyboard state
SHORT WINAPI GetKeyState(int nVirtKey);
SHORT WINAPI GetAsyncKeyState(int vKey);

// user32: system metrics (GetSystemMetricsForDpi comes through GetProcAddress)
#define SM_CXDRAG 68
#define SM_CYDRAG 69
int WINAPI GetSystemMetrics(int nIndex);

// user32: hooks
HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk);
LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);

// user32/gdi32: painting, pixels, monitors
HDC WINAPI GetDC(HWND hWnd);
// Pairs with GetDC and takes the same window; a context from CreateCompatibleDC goes to DeleteDC
// instead.
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
// The system owns this brush, so it is not passed to DeleteObject, unlike one from
// CreateSolidBrush.
HBRUSH WINAPI GetSysColorBrush(int nIndex);
DWORD WINAPI GetSysColor(int nIndex);
BOOL WINAPI DeleteObject(HGDIOBJ ho);
int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
#define TRANSPARENT 1
#define OPAQUE 2
int WINAPI SetBkMode(HDC hdc, int mode);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
// Clears the update region as it starts. A WM_PAINT handler that neither calls this nor validates
// the window gets the message again and again.
HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags);
HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags);
BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi);
BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum, LPARAM dwData);

// gdi32: memory device contexts and bitmaps
HDC WINAPI CreateCompatibleDC(HDC hdc);
BOOL WINAPI DeleteDC(HDC hdc);
// Stores the address of the pixels in ppvBits. With a null hSection that memory belongs to the
// bitmap and is gone after DeleteObject.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, VOID** ppvBits,
                                HANDLE hSection, DWORD offset);
// Returns the object selected before. Put it back before deleting the new one, since an object
// must not be deleted while a context has it selected.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
int WINAPI GetDeviceCaps(HDC hdc, int index);
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// Finishes drawing calls that are still batched; call it before reading a DIB section's pixels
// directly.
BOOL WINAPI GdiFlush(void);
// user32: WinEvents (accessibility events), out of context only: the callback
// runs on the hooking thread while it retrieves messages.
DECLARE_HANDLE(HWINEVENTHOOK);
typedef VOID(CALLBACK* WINEVENTPROC)(HWINEVENTHOOK hWinEventHook, DWORD event, HWND hwnd,
                                     LONG idObject, LONG idChild, DWORD idEventThread,
                                     DWORD dwmsEventTime);
#define WINEVENT_OUTOFCONTEXT 0x0000
#define WINEVENT_SKIPOWNTHREAD 0x0001
#define WINEVENT_SKIPOWNPROCESS 0x0002
#define WINEVENT_INCONTEXT 0x0004
#define EVENT_MIN 0x00000001
#define EVENT_MAX 0x7FFFFFFF
#define EVENT_SYSTEM_FOREGROUND 0x0003
#define EVENT_SYSTEM_MOVESIZESTART 0x000A
#define EVENT_SYSTEM_MOVESIZEEND 0x000B
#define EVENT_SYSTEM_MINIMIZESTART 0x0016
#define EVENT_SYSTEM_MINIMIZEEND 0x0017
#define EVENT_OBJECT_CREATE 0x8000
#define EVENT_OBJECT_DESTROY 0x8001
#define EVENT_OBJECT_SHOW 0x8002
#define EVENT_OBJECT_HIDE 0x8003
#define EVENT_OBJECT_REORDER 0x8004
#define EVENT_OBJECT_FOCUS 0x8005
#define EVENT_OBJECT_LOCATIONCHANGE 0x800B
#define EVENT_OBJECT_NAMECHANGE 0x800C
#define EVENT_OBJECT_CLOAKED 0x8017
#define EVENT_OBJECT_UNCLOAKED 0x8018
#define OBJID_WINDOW ((LONG)0x00000000)
// Negative as a LONG: -4 here, -8 for the caret and -9 for the cursor. Handlers that care about
// windows alone compare idObject with OBJID_WINDOW, as caret and cursor moves raise location
// events too.
#define OBJID_CLIENT ((LONG)0xFFFFFFFC)
#define OBJID_CARET ((LONG)0xFFFFFFF8)
#define OBJID_CURSOR ((LONG)0xFFFFFFF7)
#define CHILDID_SELF 0
// Defined above as well. Repeating a macro is allowed as long as both definitions are identical,
// so a change to one has to be made in the other.
#define ERROR_INVALID_HOOK_HANDLE 1404L
#define ERROR_INVALID_FILTER_PROC 1427L
#define ERROR_HOOK_NEEDS_HMOD 1428L
#define ERROR_INVALID_THREAD_ID 1444L
// Both ends of the event range are included: 0x8000 to 0x800C takes in create through name change
// but not EVENT_OBJECT_CLOAKED, 0x8017. A process or thread id of 0 means no restriction.
HWINEVENTHOOK WINAPI SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE hmodWinEventProc,
                                     WINEVENTPROC pfnWinEventProc, DWORD idProcess, DWORD idThread,
                                     DWORD dwFlags);
// Has to be called on the thread that set the hook.
BOOL WINAPI UnhookWinEvent(HWINEVENTHOOK hWinEventHook);
// Fails with ERROR_INVALID_THREAD_ID when the target has no message queue yet, so a new thread
// should create its queue, for example with PeekMessageW, before others post to it.
BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);

// user32's SetThreadDpiAwarenessContext, GetDpiForWindow and
// SystemParametersInfoForDpi are not declared: callers find them with
// GetProcAddress, as on systems that may lack them.

#ifdef __cplusplus
}
#endif
