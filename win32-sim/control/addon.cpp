// win32sim.node: the simulated desktop's control surface for JavaScript tests.
// Thin argument mapping onto control.h; see win32-sim/README.md for the API.
#include <napi.h>

#include <algorithm>

#include <map>

#include "../../addon-common/napi_static_module.h"
#include "control.h"

namespace {

using namespace win32sim;

// Makes the simulator's control functions callable from JavaScript. Init puts one native function
// on the exports for each row of its table. Such a function reads its arguments through the
// helpers that come first, calls into win32sim and turns the answer into a number, boolean, object
// or array. A helper that meets a wrong type calls typeError, which throws and does not return, so
// the code after a check can use the value directly. The simulated state stays in win32sim; only
// constant name tables are kept here.
[[noreturn]] void typeError(Napi::Env env, const std::string& fn, const std::string& what) {
  throw Napi::TypeError::New(env, "win32sim." + fn + ": expected " + what);
}

// Gives undefined for an argument that was not passed, so a missing argument and an explicit
// undefined are handled alike.
Napi::Value argAt(const Napi::CallbackInfo& info, size_t i) {
  return i < info.Length() ? info[i] : info.Env().Undefined();
}

// Takes a JavaScript number only; a string such as "5" is refused and not converted. Sign and
// range are not looked at here, so a function with limits tests them itself, as AdvanceTime and
// colorArg do.
double numberArg(const Napi::CallbackInfo& info, size_t i, const std::string& fn,
                 const std::string& what) {
  Napi::Value v = argAt(info, i);
  if (!v.IsNumber()) typeError(info.Env(), fn, what);
  return v.As<Napi::Number>().DoubleValue();
}

// Values are not tested for truth: 1 or "yes" throws. There is no default either, so leaving the
// argument out throws as well.
bool booleanArg(const Napi::CallbackInfo& info, size_t i, const std::string& fn) {
  Napi::Value v = argAt(info, i);
  if (!v.IsBoolean()) typeError(info.Env(), fn, "a boolean");
  return v.As<Napi::Boolean>().Value();
}

// Returns no value when the key is absent or undefined, which lets a caller tell "not given" from
// 0. null is not undefined, so it throws like any other wrong type.
std::optional<double> optNumber(Napi::Env env, Napi::Object o, const char* key,
                                const std::string& fn) {
  Napi::Value v = o.Get(key);
  if (v.IsUndefined()) return std::nullopt;
  if (!v.IsNumber()) typeError(env, fn, std::string("a number for '") + key + "'");
  return v.As<Napi::Number>().DoubleValue();
}

// Follows the rule of optNumber, so false and "not given" stay apart. A window update needs that
// to turn visible off without touching other fields.
std::optional<bool> optBool(Napi::Env env, Napi::Object o, const char* key, const std::string& fn) {
  Napi::Value v = o.Get(key);
  if (v.IsUndefined()) return std::nullopt;
  if (!v.IsBoolean()) typeError(env, fn, std::string("a boolean for '") + key + "'");
  return v.As<Napi::Boolean>().Value();
}

// An empty string counts as given: {title: ""} yields a value, while {} yields none.
std::optional<std::string> optString(Napi::Env env, Napi::Object o, const char* key,
                                     const std::string& fn) {
  Napi::Value v = o.Get(key);
  if (v.IsUndefined()) return std::nullopt;
  if (!v.IsString()) typeError(env, fn, std::string("a string for '") + key + "'");
  return v.As<Napi::String>().Utf8Value();
}

// Keeps the UTF-16 code units of the JavaScript string, for the values that the simulator takes as
// u16string, such as image paths and monitor names.
std::optional<std::u16string> optString16(Napi::Env env, Napi::Object o, const char* key,
                                          const std::string& fn) {
  Napi::Value v = o.Get(key);
  if (v.IsUndefined()) return std::nullopt;
  if (!v.IsString()) typeError(env, fn, std::string("a string for '") + key + "'");
  return v.As<Napi::String>().Utf16Value();
}

// A rule's 'match': a string, or a number taken as its integer in decimal.
std::optional<std::string> optMatch(Napi::Env env, Napi::Object o, const std::string& fn) {
  // Reads the key once and tries each type in turn. 42.9 becomes "42", as the conversion to
  // int64_t cuts the fraction, while null or a boolean ends in the TypeError.
  Napi::Value m = o.Get("match");
  if (m.IsString()) return m.As<Napi::String>().Utf8Value();
  if (m.IsNumber()) return std::to_string(int64_t(m.As<Napi::Number>().DoubleValue()));
  if (!m.IsUndefined()) typeError(env, fn, "a string or number for 'match'");
  return std::nullopt;
}

// With optional set, a missing argument turns into a new empty object. The caller then finds no
// keys in it and falls back to its defaults without a special case. Without it, a missing argument
// throws. null throws in both cases.
Napi::Object objectArg(const Napi::CallbackInfo& info, size_t i, const std::string& fn,
                       const std::string& what, bool optional = false) {
  Napi::Value v = argAt(info, i);
  if (optional && v.IsUndefined()) return Napi::Object::New(info.Env());
  if (!v.IsObject()) typeError(info.Env(), fn, what);
  return v.As<Napi::Object>();
}

int32_t requireInt(Napi::Env env, Napi::Object o, const char* key, const std::string& fn,
                   const std::string& what) {
  auto n = optNumber(env, o, key, fn);
  if (!n) typeError(env, fn, what);
  return static_cast<int32_t>(*n);
}

// All four edges have to be there. right and bottom are coordinates, not a width and a height.
// Other keys are ignored, which lets SetMonitors pass a whole monitor object as the rectangle.
Rect rectFrom(Napi::Env env, Napi::Value v, const std::string& fn) {
  const std::string what = "a rectangle {left, top, right, bottom}";
  if (!v.IsObject()) typeError(env, fn, what);
  Napi::Object o = v.As<Napi::Object>();
  return {requireInt(env, o, "left", fn, what), requireInt(env, o, "top", fn, what),
          requireInt(env, o, "right", fn, what), requireInt(env, o, "bottom", fn, what)};
}

// The counterpart of rectFrom: what it returns can be passed back in wherever a rectangle is
// expected.
Napi::Object rectValue(Napi::Env env, const Rect& r) {
  Napi::Object o = Napi::Object::New(env);
  o.Set("left", r.left);
  o.Set("top", r.top);
  o.Set("right", r.right);
  o.Set("bottom", r.bottom);
  return o;
}

// Reads the point from argument 0. It either writes both coordinates or throws, so callers can
// declare x and y without a value.
void pointArg(const Napi::CallbackInfo& info, const std::string& fn, int32_t* x, int32_t* y) {
  const std::string what = "a point {x, y}";
  Napi::Object o = objectArg(info, 0, fn, what);
  *x = requireInt(info.Env(), o, "x", fn, what);
  *y = requireInt(info.Env(), o, "y", fn, what);
}

// Checks the type only. Whether the number names a window is for the simulator to answer in the
// call that follows.
uintptr_t hwndArg(const Napi::CallbackInfo& info, size_t i, const std::string& fn) {
  return static_cast<uintptr_t>(numberArg(info, i, fn, "a window handle (number)"));
}

// A double holds integers exactly up to 2^53. Window handles have zeros in their upper 32 bits, so
// they come back unchanged through hwndArg.
double handleValue(uintptr_t h) { return static_cast<double>(h); }

// Used both to create a window and to change one. A key that is left out stays unset in the
// result, so an update can name the fields to change and no others.
WindowDesc windowDesc(Napi::Env env, Napi::Object o, const std::string& fn) {
  WindowDesc s;
  if (auto v = optNumber(env, o, "pid", fn)) s.pid = uint32_t(*v);
  if (auto v = optNumber(env, o, "tid", fn)) s.tid = uint32_t(*v);
  s.className = optString(env, o, "className", fn);
  s.title = optString(env, o, "title", fn);
  // rectFrom has no form for a missing value, so undefined is tested first. null is passed on and
  // throws.
  if (!o.Get("rect").IsUndefined()) s.rect = rectFrom(env, o.Get("rect"), fn);
  s.visible = optBool(env, o, "visible", fn);
  s.maximized = optBool(env, o, "maximized", fn);
  s.minimized = optBool(env, o, "minimized", fn);
  s.topmost = optBool(env, o, "topmost", fn);
  // The step through int64_t is for negative numbers. JavaScript's bit operators give signed
  // 32-bit results, so a style with the top bit set can arrive as -2147483648; this turns it back
  // into 0x80000000, while converting a negative double straight to uint32_t is undefined in C++.
  if (auto v = optNumber(env, o, "style", fn)) s.style = uint32_t(int64_t(*v));
  if (auto v = optNumber(env, o, "exStyle", fn)) s.exStyle = uint32_t(int64_t(*v));
  if (!o.Get("frame").IsUndefined()) s.frame = rectFrom(env, o.Get("frame"), fn);
  if (!o.Get("restored").IsUndefined()) s.restored = rectFrom(env, o.Get("restored"), fn);
  if (auto v = optNumber(env, o, "cloaked", fn)) s.cloaked = uint32_t(int64_t(*v));
  s.place = optString(env, o, "place", fn);
  // A missing place passes. A given one has to be one of the two words, compared with case, so
  // "Top" throws.
  if (s.place && *s.place != "top" && *s.place != "bottom")
    typeError(env, fn, "'top' or 'bottom' for 'place'");
  return s;
}

// Copies the values into a plain object, so the script holds a snapshot that does not follow later
// changes of the window.
Napi::Object windowValue(Napi::Env env, const WindowInfo& w) {
  Napi::Object o = Napi::Object::New(env);
  o.Set("hwnd", handleValue(w.hwnd));
  o.Set("className", w.className);
  o.Set("title", w.title);
  o.Set("rect", rectValue(env, w.rect));
  o.Set("visible", w.visible);
  o.Set("maximized", w.maximized);
  o.Set("minimized", w.minimized);
  o.Set("topmost", w.topmost);
  // As a double the style keeps its unsigned value: WS_POPUP, 0x80000000, appears as 2147483648. A
  // script that compares it with the result of a bit operator has to allow for the sign.
  o.Set("style", double(w.style));
  o.Set("exStyle", double(w.exStyle));
  o.Set("pid", double(w.pid));
  o.Set("tid", double(w.tid));
  o.Set("foreign", w.foreign);
  o.Set("userData", double(w.userData));
  o.Set("invalid", w.invalid);
  o.Set("frame", rectValue(env, w.frame));
  o.Set("restored", rectValue(env, w.restored));
  o.Set("cloaked", double(w.cloaked));
  return o;
}

// Takes a number as it is, a name from the table, or a single capital letter or digit. For those
// the virtual-key code equals the ASCII code: 'A' gives 0x41 and '7' gives 0x37. Lower-case 'a' is
// refused, since 0x61 is the code of another key. Table names are compared with case, so 'escape'
// is refused too.
uint32_t vkArg(const Napi::CallbackInfo& info, const std::string& fn) {
  static const std::map<std::string, uint32_t> names = {
      {"Escape", 0x1B}, {"Enter", 0x0D},   {"Space", 0x20}, {"Tab", 0x09},  {"Backspace", 0x08},
      {"Left", 0x25},   {"Up", 0x26},      {"Right", 0x27}, {"Down", 0x28}, {"Delete", 0x2E},
      {"Shift", 0x10},  {"Control", 0x11}, {"Alt", 0x12},   {"F1", 0x70}};
  Napi::Value v = argAt(info, 0);
  if (v.IsNumber()) return v.As<Napi::Number>().Uint32Value();
  if (v.IsString()) {
    std::string s = v.As<Napi::String>().Utf8Value();
    auto it = names.find(s);
    if (it != names.end()) return it->second;
    if (s.size() == 1 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= '0' && s[0] <= '9')))
      return uint32_t(s[0]);
  }
  // Nothing is returned after this, which is allowed because typeError is declared [[noreturn]]. A
  // string that matched no rule and a value of any other type both end up here.
  typeError(info.Env(), fn, "a virtual-key code or a key name such as 'Escape'");
}

// No argument means the left button. Any other value has to be one of the three words, so null or
// a button number throws.
std::string buttonArg(const Napi::CallbackInfo& info, const std::string& fn) {
  Napi::Value v = argAt(info, 0);
  if (v.IsUndefined()) return "left";
  if (v.IsString()) {
    std::string b = v.As<Napi::String>().Utf8Value();
    if (b == "left" || b == "right" || b == "middle") return b;
  }
  typeError(info.Env(), fn, "'left', 'right' or 'middle'");
}

uint32_t timeoutArg(const Napi::CallbackInfo& info, size_t i, const std::string& fn) {
  Napi::Value v = argAt(info, i);
  // The default applies only when the argument is left out; a 0 is passed on as 0.
  if (v.IsUndefined()) return 5000;
  if (!v.IsNumber()) typeError(info.Env(), fn, "a time-out in milliseconds");
  return v.As<Napi::Number>().Uint32Value();
}

// ---- functions ---------------------------------------------------------------

Napi::Value Reset(const Napi::CallbackInfo& info) {
  // Foreign windows made before this call are gone after it, so handles that a script kept no
  // longer name a window.
  reset();
  return info.Env().Undefined();
}

// Returns the id of the thread that runs the calling script. It can be passed on where a thread id
// is asked for, as in threadDpiAwareness or the thread option of holdCalls.
Napi::Value CurrentThreadId(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), currentThreadIdForTests());
}

// pid may be left out here, unlike in SetProcess. A missing field is passed on as an empty
// optional and not as 0, so the simulator can tell the two apart.
Napi::Value SetHostProcess(const Napi::CallbackInfo& info) {
  const std::string fn = "setHostProcess";
  Napi::Object o = objectArg(info, 0, fn, "an object {pid, imagePath}");
  auto pid = optNumber(info.Env(), o, "pid", fn);
  setHostProcess(pid ? std::optional<uint32_t>(uint32_t(*pid)) : std::nullopt,
                 optString16(info.Env(), o, "imagePath", fn));
  return info.Env().Undefined();
}

// A foreign window made with this pid counts as the host's own, so a hook with
// WINEVENT_SKIPOWNPROCESS gets no events for it.
Napi::Value HostProcessId(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), hostProcessId());
}

// pid is the one key that must be there. The other keys have defaults: an empty image path, and
// false for accessDenied and gone. They are filled in on each call, so a call describes the
// process as a whole.
Napi::Value SetProcess(const Napi::CallbackInfo& info) {
  const std::string fn = "setProcess";
  Napi::Object o = objectArg(info, 0, fn, "an object {pid, imagePath, accessDenied, gone}");
  ProcessDesc p;
  auto pid = optNumber(info.Env(), o, "pid", fn);
  // optNumber already refuses a pid of the wrong type; this test is for a missing one.
  if (!pid) typeError(info.Env(), fn, "a number for 'pid'");
  p.pid = uint32_t(*pid);
  p.imagePath = optString16(info.Env(), o, "imagePath", fn).value_or(u"");
  p.accessDenied = optBool(info.Env(), o, "accessDenied", fn).value_or(false);
  p.gone = optBool(info.Env(), o, "gone", fn).value_or(false);
  setProcess(p);
  return info.Env().Undefined();
}

Napi::Value RemoveProcess(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(),
                            removeProcess(uint32_t(numberArg(info, 0, "removeProcess", "a pid"))));
}

// Makes a foreign window, one that does not come from CreateWindowExW, and returns its handle. The
// description may be left out altogether, and each field that is not given is then up to the
// simulator.
Napi::Value CreateWindow(const Napi::CallbackInfo& info) {
  const std::string fn = "createWindow";
  Napi::Object o = objectArg(info, 0, fn, "a window description object", true);
  return Napi::Number::New(info.Env(),
                           handleValue(createForeignWindow(windowDesc(info.Env(), o, fn))));
}

// The description is required here, unlike in CreateWindow. It is read in full before
// updateWindowState is called, so a wrong key throws with the window unchanged.
Napi::Value SetWindow(const Napi::CallbackInfo& info) {
  const std::string fn = "setWindow";
  uintptr_t h = hwndArg(info, 0, fn);
  Napi::Object o = objectArg(info, 1, fn, "a window description object");
  return Napi::Boolean::New(info.Env(), updateWindowState(h, windowDesc(info.Env(), o, fn)));
}

// With halfGone the window raises its hide and destroy events but its handle stays valid, without
// process or class. A later call without the option removes the rest and raises no more events.
// Without options the window goes in a single step.
Napi::Value DestroyWindowFn(const Napi::CallbackInfo& info) {
  const std::string fn = "destroyWindow";
  const uintptr_t hwnd = hwndArg(info, 0, fn);
  Napi::Object o = objectArg(info, 1, fn, "an options object {halfGone}", true);
  if (optBool(info.Env(), o, "halfGone", fn).value_or(false))
    return Napi::Boolean::New(info.Env(), destroyForeignWindowHalfway(hwnd));
  return Napi::Boolean::New(info.Env(), destroyForeignWindow(hwnd));
}

// When the simulator has nothing for the handle the result is null and not an exception, so a
// script can use this to ask whether a window is still there.
Napi::Value GetWindow(const Napi::CallbackInfo& info) {
  auto w = windowInfo(hwndArg(info, 0, "getWindow"));
  if (!w) return info.Env().Null();
  return windowValue(info.Env(), *w);
}

// The list is fetched once before the array is made, so its length and its items belong to the
// same moment. The other list functions here work the same way.
Napi::Value ListWindows(const Napi::CallbackInfo& info) {
  auto list = listWindows();
  Napi::Array a = Napi::Array::New(info.Env(), list.size());
  for (size_t i = 0; i < list.size(); ++i) a.Set(uint32_t(i), windowValue(info.Env(), list[i]));
  return a;
}

// The point is a single {x, y} object, not two numbers.
Napi::Value WindowFromPointFn(const Napi::CallbackInfo& info) {
  int32_t x, y;
  pointArg(info, "windowFromPoint", &x, &y);
  return Napi::Number::New(info.Env(), handleValue(windowAt(x, y)));
}

// The result is 0 while no window is active, for example after the active window was hidden or
// destroyed.
Napi::Value ActiveWindow(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), handleValue(activeWindow()));
}

// Making a window active raises a foreground event; naming the one that is active already raises
// none.
Napi::Value SetActiveWindow(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), setActiveWindow(hwndArg(info, 0, "setActiveWindow")));
}

Napi::Value KeyboardFocus(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), handleValue(keyboardFocus()));
}

Napi::Value SetKeyboardFocus(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), setKeyboardFocus(hwndArg(info, 0, "setKeyboardFocus")));
}

Napi::Value HoldInputRouting(const Napi::CallbackInfo& info) {
  holdInputRouting(booleanArg(info, 0, "holdInputRouting"));
  return info.Env().Undefined();
}

// Gives one object per registered class. windows counts the live windows of the class and has to
// be 0 before UnregisterClassW accepts it; a window whose creation failed no longer counts.
Napi::Value Classes(const Napi::CallbackInfo& info) {
  auto list = listClasses();
  Napi::Env env = info.Env();
  Napi::Array a = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    Napi::Object o = Napi::Object::New(env);
    o.Set("name", list[i].name);
    o.Set("instance", handleValue(list[i].instance));
    o.Set("style", double(list[i].style));
    o.Set("cursor", handleValue(list[i].cursor));
    o.Set("background", handleValue(list[i].background));
    o.Set("windows", list[i].windows);
    a.Set(uint32_t(i), o);
  }
  return a;
}

// A window's timers leave this list when the window is destroyed, so an entry for a window that is
// gone would point to a timer left behind.
Napi::Value Timers(const Napi::CallbackInfo& info) {
  auto list = listTimers();
  Napi::Env env = info.Env();
  Napi::Array a = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    Napi::Object o = Napi::Object::New(env);
    o.Set("hwnd", handleValue(list[i].hwnd));
    o.Set("id", double(list[i].id));
    o.Set("period", list[i].period);
    o.Set("due", double(list[i].due));
    o.Set("tid", list[i].tid);
    a.Set(uint32_t(i), o);
  }
  return a;
}

// Lists input hooks only. The hooks set with SetWinEventHook are in a list of their own, which
// WinEventHooks returns.
Napi::Value InputHooks(const Napi::CallbackInfo& info) {
  auto list = listInputHooks();
  Napi::Env env = info.Env();
  Napi::Array a = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    Napi::Object o = Napi::Object::New(env);
    o.Set("handle", handleValue(list[i].handle));
    o.Set("kind", list[i].kind);
    o.Set("tid", list[i].tid);
    a.Set(uint32_t(i), o);
  }
  return a;
}

// The module values are the kind of handle that the instance field in Classes holds, so a script
// can tell which module registered a class.
Napi::Value ModuleHandlesFn(const Napi::CallbackInfo& info) {
  ModuleHandles m = moduleHandles();
  Napi::Object o = Napi::Object::New(info.Env());
  o.Set("host", handleValue(m.host));
  o.Set("addon", handleValue(m.addon));
  o.Set("kernel32", handleValue(m.kernel32));
  return o;
}

Napi::Value ModuleHandle(const Napi::CallbackInfo& info) {
  Napi::Value v = argAt(info, 0);
  if (!v.IsString()) typeError(info.Env(), "moduleHandle", "a module path (string)");
  return Napi::Number::New(info.Env(),
                           handleValue(moduleHandleOf(v.As<Napi::String>().Utf8Value())));
}

Napi::Value DesktopWindow(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), handleValue(desktopWindowHandle()));
}

Napi::Value MouseMove(const Napi::CallbackInfo& info) {
  int32_t x, y;
  pointArg(info, "mouseMove", &x, &y);
  mouseMove(x, y);
  return info.Env().Undefined();
}

// Press and release are separate functions, so a script can move the mouse between them, as in a
// drag. Click does both at one place.
Napi::Value MouseDown(const Napi::CallbackInfo& info) {
  mouseButton(buttonArg(info, "mouseDown"), true);
  return info.Env().Undefined();
}

Napi::Value MouseUp(const Napi::CallbackInfo& info) {
  mouseButton(buttonArg(info, "mouseUp"), false);
  return info.Env().Undefined();
}

// The button is worked out once, before the first event, so a bad name throws without leaving a
// button pressed.
Napi::Value Click(const Napi::CallbackInfo& info) {
  std::string b = buttonArg(info, "click");
  mouseButton(b, true);
  mouseButton(b, false);
  return info.Env().Undefined();
}

// Presses without releasing. The release takes a keyUp call with the same key; Key does both.
Napi::Value KeyDown(const Napi::CallbackInfo& info) {
  key(vkArg(info, "keyDown"), true);
  return info.Env().Undefined();
}

Napi::Value KeyUp(const Napi::CallbackInfo& info) {
  key(vkArg(info, "keyUp"), false);
  return info.Env().Undefined();
}

// As in Click, the argument is read before anything is sent, so the press and the release carry
// the same code and a bad name sends neither.
Napi::Value Key(const Napi::CallbackInfo& info) {
  uint32_t vk = vkArg(info, "key");
  key(vk, true);
  key(vk, false);
  return info.Env().Undefined();
}

// Shared by InputLog and DrawingLog, which have the options at different positions. Without the
// object, or without the key, the answer is false and the log is kept.
bool clearOption(const Napi::CallbackInfo& info, size_t i, const std::string& fn) {
  Napi::Object o = objectArg(info, i, fn, "an options object {clear}", true);
  return optBool(info.Env(), o, "clear", fn).value_or(false);
}

Napi::Value InputLog(const Napi::CallbackInfo& info) {
  // Reading and clearing are one call to the simulator, so a script does not need a second call in
  // which it could drop entries that it has not read.
  auto list = inputLog(clearOption(info, 0, "inputLog"));
  Napi::Env env = info.Env();
  Napi::Array a = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    Napi::Object o = Napi::Object::New(env);
    o.Set("type", list[i].type);
    o.Set("hwnd", handleValue(list[i].hwnd));
    o.Set("x", list[i].x);
    o.Set("y", list[i].y);
    // Fields that do not apply are left off and not set to an empty value: button when there is
    // none, vk unless the entry is a key press or release, blocked unless it is true. A script
    // that compares whole objects has to leave them out too.
    if (!list[i].button.empty()) o.Set("button", list[i].button);
    if (list[i].type == "keyDown" || list[i].type == "keyUp") o.Set("vk", list[i].vk);
    if (list[i].blocked) o.Set("blocked", true);
    a.Set(uint32_t(i), o);
  }
  return a;
}

Napi::Value CursorPos(const Napi::CallbackInfo& info) {
  Napi::Object o = Napi::Object::New(info.Env());
  o.Set("x", cursorX());
  o.Set("y", cursorY());
  return o;
}

Napi::Value CurrentCursor(const Napi::CallbackInfo& info) {
  CursorState c = currentCursor();
  Napi::Object o = Napi::Object::New(info.Env());
  o.Set("handle", handleValue(c.handle));
  o.Set("module", handleValue(c.module));
  o.Set("resource", c.resource);
  o.Set("system", c.system);
  return o;
}

Napi::Value AdvanceTime(const Napi::CallbackInfo& info) {
  double ms = numberArg(info, 0, "advanceTime", "milliseconds (a number >= 0)");
  // The sign is tested before the conversion, since a negative double has no defined value as
  // uint64_t. A fraction is cut after that, so 1.9 advances the clock by 1.
  if (ms < 0) typeError(info.Env(), "advanceTime", "milliseconds (a number >= 0)");
  advanceTime(uint64_t(ms));
  return info.Env().Undefined();
}

Napi::Value Now(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), double(now()));
}

Napi::Value SetRealTime(const Napi::CallbackInfo& info) {
  setRealTime(booleanArg(info, 0, "setRealTime"));
  return info.Env().Undefined();
}

Napi::Value DeliverWinEventsInWindowReads(const Napi::CallbackInfo& info) {
  deliverWinEventsInWindowReads(booleanArg(info, 0, "deliverWinEventsInWindowReads"));
  return info.Env().Undefined();
}

Napi::Value SetLowLevelHooksTimeout(const Napi::CallbackInfo& info) {
  double ms = numberArg(info, 0, "setLowLevelHooksTimeout", "milliseconds (number)");
  // Keeps the value within 1 to 1000: -3 and 0.5 give 1, 250.7 gives 250 and 5000 gives 1000. The
  // comparisons are made on the double, so a number too large for int is never cast.
  setLowLevelHooksTimeout(ms >= 1000 ? 1000 : ms >= 1 ? int(ms) : 1);
  return info.Env().Undefined();
}

Napi::Value HoldEventWaits(const Napi::CallbackInfo& info) {
  holdEventWaits(booleanArg(info, 0, "holdEventWaits"));
  return info.Env().Undefined();
}

Napi::Value EventWaiters(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), eventWaiters());
}

// Runs synchronously, so the script goes on only when waitIdle has returned; with no argument the
// time-out is 5000 ms. The result is a boolean and a time-out does not throw here.
Napi::Value WaitIdle(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), waitIdle(timeoutArg(info, 0, "waitIdle")));
}

// The class name is required and the options are not: visible is false and the time-out 5000 ms
// unless given. Like WaitIdle it runs synchronously, and the result is a window handle as a
// number.
Napi::Value WaitForWindow(const Napi::CallbackInfo& info) {
  const std::string fn = "waitForWindow";
  Napi::Value name = argAt(info, 0);
  if (!name.IsString()) typeError(info.Env(), fn, "a class name");
  Napi::Object o = objectArg(info, 1, fn, "an options object {visible, timeoutMs}", true);
  bool visible = optBool(info.Env(), o, "visible", fn).value_or(false);
  auto t = optNumber(info.Env(), o, "timeoutMs", fn);
  return Napi::Number::New(info.Env(),
                           handleValue(waitForWindow(name.As<Napi::String>().Utf8Value(), visible,
                                                     t ? uint32_t(*t) : 5000)));
}

Napi::Value WaitForNoQueues(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), waitForNoQueues(timeoutArg(info, 0, "waitForNoQueues")));
}

// Replaces the monitors in one step. The whole list is read and checked before setMonitors is
// called, so an error in the second monitor leaves the desktop as it was.
Napi::Value SetMonitors(const Napi::CallbackInfo& info) {
  const std::string fn = "setMonitors";
  Napi::Value v = argAt(info, 0);
  // The array test has to come first, because the length may be read only from an array. An empty
  // list is refused with the same text as a wrong type.
  if (!v.IsArray() || v.As<Napi::Array>().Length() == 0)
    typeError(info.Env(), fn, "a non-empty array of monitors");
  Napi::Array a = v.As<Napi::Array>();
  std::vector<MonitorDesc> list;
  for (uint32_t i = 0; i < a.Length(); ++i) {
    Napi::Value e = a.Get(i);
    if (!e.IsObject())
      typeError(info.Env(), fn,
                "monitor objects {left, top, right, bottom, work, primary, dpi, name}");
    Napi::Object o = e.As<Napi::Object>();
    MonitorDesc m;
    // The monitor object itself is read as the rectangle, since left, top, right and bottom are
    // its own keys. work is a rectangle of its own inside the object and may be left out.
    m.rect = rectFrom(info.Env(), o, fn);
    if (!o.Get("work").IsUndefined()) m.work = rectFrom(info.Env(), o.Get("work"), fn);
    m.primary = optBool(info.Env(), o, "primary", fn).value_or(false);
    Napi::Value dpi = o.Get("dpi");
    if (!dpi.IsUndefined()) {
      // 0 is accepted, unlike in SetDpi, and a missing dpi leaves the value that MonitorDesc
      // starts with.
      if (!dpi.IsNumber() || dpi.As<Napi::Number>().Int32Value() < 0)
        typeError(info.Env(), fn, "dpi as a number of at least 0");
      m.dpi = dpi.As<Napi::Number>().Int32Value();
    }
    m.name = optString16(info.Env(), o, "name", fn);
    // The size counts UTF-16 code units, so a character outside the basic plane uses two of the
    // 31.
    if (m.name && m.name->size() > 31)
      typeError(info.Env(), fn, "name of at most 31 characters (szDevice holds 32 with its end)");
    list.push_back(m);
  }
  setMonitors(list);
  return info.Env().Undefined();
}

Napi::Value Monitors(const Napi::CallbackInfo& info) {
  auto list = listMonitors();
  Napi::Env env = info.Env();
  Napi::Array a = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // Starts from the edges and adds the other fields to the same object, which is the form that
    // SetMonitors reads. Entries can therefore be changed and passed back; the extra handle is
    // ignored there.
    Napi::Object o = rectValue(env, list[i].rect);
    o.Set("handle", handleValue(list[i].handle));
    o.Set("work", rectValue(env, list[i].work));
    o.Set("primary", list[i].primary);
    o.Set("dpi", list[i].dpi);
    o.Set("name", Napi::String::New(env, list[i].name));
    a.Set(uint32_t(i), o);
  }
  return a;
}

// Blue is in the high byte and red in the low one, so pure red is 0x0000FF and pure blue 0xFF0000.
// A value above 0xFFFFFF would reach into the top byte and is refused, with the same text as a
// wrong type.
uint32_t colorArg(const Napi::CallbackInfo& info, size_t i, const std::string& fn) {
  double c = numberArg(info, i, fn, "a color 0x00BBGGRR");
  if (c < 0 || c > 0xFFFFFF) typeError(info.Env(), fn, "a color 0x00BBGGRR");
  return uint32_t(c);
}

Napi::Value SetScreenColor(const Napi::CallbackInfo& info) {
  setScreenColor(colorArg(info, 0, "setScreenColor"));
  return info.Env().Undefined();
}

Napi::Value FillScreen(const Napi::CallbackInfo& info) {
  // The rectangle and the color are both checked before fillScreen runs, so a bad color leaves the
  // screen as it was.
  fillScreen(rectFrom(info.Env(), argAt(info, 0), "fillScreen"), colorArg(info, 1, "fillScreen"));
  return info.Env().Undefined();
}

Napi::Value SetUnreadable(const Napi::CallbackInfo& info) {
  setUnreadable(rectFrom(info.Env(), argAt(info, 0), "setUnreadable"));
  return info.Env().Undefined();
}

Napi::Value ScreenPixel(const Napi::CallbackInfo& info) {
  int32_t x, y;
  pointArg(info, "screenPixel", &x, &y);
  return Napi::Number::New(info.Env(), screenPixel(x, y));
}

// Both sizes have to be given; a call cannot change one and keep the other.
Napi::Value SetFontMetrics(const Napi::CallbackInfo& info) {
  const std::string fn = "setFontMetrics";
  const std::string what = "an object {charWidth, lineHeight}";
  Napi::Object o = objectArg(info, 0, fn, what);
  setFontMetrics(requireInt(info.Env(), o, "charWidth", fn, what),
                 requireInt(info.Env(), o, "lineHeight", fn, what));
  return info.Env().Undefined();
}

Napi::Value DrawingLog(const Napi::CallbackInfo& info) {
  // The handle is required, so this reads the log of one window. The options come second here,
  // while InputLog has them first.
  uintptr_t h = hwndArg(info, 0, "drawingLog");
  auto list = drawingLog(h, clearOption(info, 1, "drawingLog"));
  Napi::Env env = info.Env();
  Napi::Array a = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    Napi::Object o = Napi::Object::New(env);
    o.Set("op", list[i].op);
    o.Set("rect", rectValue(env, list[i].rect));
    // 0 is a real color, black, so it cannot stand for "no color". hasColor decides, and without
    // it the key is left off.
    if (list[i].hasColor) o.Set("color", list[i].color);
    // For text, the entry's color is the text color. It is given as textColor whether or not
    // hasColor is set, so a script can rely on that key for each drawText entry.
    if (list[i].op == "drawText") {
      o.Set("text", list[i].text);
      o.Set("flags", list[i].flags);
      o.Set("fontHeight", list[i].fontHeight);
      o.Set("textColor", list[i].color);
    }
    // The source of the copy is the bitmap handle and the point srcX, srcY in it; rect above is
    // the entry's own rectangle.
    if (list[i].op == "bitBlt") {
      o.Set("bitmap", handleValue(list[i].bitmap));
      Napi::Object from = Napi::Object::New(env);
      from.Set("x", list[i].srcX);
      from.Set("y", list[i].srcY);
      o.Set("source", from);
    }
    a.Set(uint32_t(i), o);
  }
  return a;
}

Napi::Value BitmapPixel(const Napi::CallbackInfo& info) {
  const std::string fn = "bitmapPixel";
  uintptr_t bitmap = static_cast<uintptr_t>(numberArg(info, 0, fn, "a bitmap handle (number)"));
  const std::string what = "a point {x, y}";
  // The point is the second argument, so pointArg, which reads argument 0, does not fit and the
  // two keys are read here.
  Napi::Object o = objectArg(info, 1, fn, what);
  return Napi::Number::New(info.Env(), bitmapPixel(bitmap, requireInt(info.Env(), o, "x", fn, what),
                                                   requireInt(info.Env(), o, "y", fn, what)));
}

// found tells two cases apart that both come with no pixels: no answer for the window gives null,
// while an area without pixels gives an empty array.
Napi::Value WindowPixels(const Napi::CallbackInfo& info) {
  const std::string fn = "windowPixels";
  uintptr_t h = hwndArg(info, 0, fn);
  const Rect area = rectFrom(info.Env(), argAt(info, 1), fn);
  bool found = false;
  std::vector<uint32_t> pixels = windowPixels(h, area, &found);
  if (!found) return info.Env().Null();
  // The array gets its own memory and the values are copied into it, because the vector ends with
  // this function while the script may keep the array.
  Napi::Uint32Array out = Napi::Uint32Array::New(info.Env(), pixels.size());
  std::copy(pixels.begin(), pixels.end(), out.Data());
  return out;
}

// WM_DPICHANGED carries a suggested window rectangle besides the new DPI, hence the third
// argument. It is required, and a wrong one throws before anything is sent.
Napi::Value SendDpiChanged(const Napi::CallbackInfo& info) {
  const std::string fn = "sendDpiChanged";
  uintptr_t h = hwndArg(info, 0, fn);
  const int dpi = static_cast<int>(numberArg(info, 1, fn, "a DPI (number)"));
  return Napi::Boolean::New(info.Env(),
                            sendDpiChanged(h, dpi, rectFrom(info.Env(), argAt(info, 2), fn)));
}

// Lists the bitmaps the simulator holds at this moment; the handles can be passed to bitmapPixel,
// and they match the bitmap key of the bitBlt entries in a drawing log.
Napi::Value Bitmaps(const Napi::CallbackInfo& info) {
  auto list = listBitmaps();
  Napi::Env env = info.Env();
  Napi::Array a = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    Napi::Object o = Napi::Object::New(env);
    o.Set("handle", handleValue(list[i].handle));
    o.Set("width", list[i].width);
    o.Set("height", list[i].height);
    o.Set("selectedIn", handleValue(list[i].selectedIn));
    a.Set(uint32_t(i), o);
  }
  return a;
}

// One table for both directions: SetDpi looks up a name, awarenessName a number. The numbers are
// those of the DPI_AWARENESS_CONTEXT constants of Windows, from -1 for unaware to -4 for per
// monitor version 2.
const std::map<std::string, int>& awarenessNames() {
  static const std::map<std::string, int> names = {
      {"unaware", -1}, {"system", -2}, {"perMonitor", -3}, {"perMonitorV2", -4}};
  return names;
}

// The map is keyed by name, so a number is found by going through its four entries. A number
// outside -1 to -4 comes back as "unaware".
std::string awarenessName(int value) {
  for (const auto& [name, v] : awarenessNames())
    if (v == value) return name;
  return "unaware";
}

Napi::Value SetDpi(const Napi::CallbackInfo& info) {
  const std::string fn = "setDpi";
  Napi::Env env = info.Env();
  Napi::Object o = objectArg(info, 0, fn, "an object {dpi, processAwareness, threadCall}");
  // Starts from the defaults of DpiSettings, not from the settings in force. A key that is left
  // out therefore goes back to its default: {dpi: 144} after {threadCall: 'none'} does not keep
  // 'none'. To change one value, pass the others along as well.
  DpiSettings s;
  if (auto v = optNumber(env, o, "dpi", fn)) {
    // 0.5 is refused as well as 0, since the test comes before the fraction is cut; 96.7 passes
    // and becomes 96.
    if (*v < 1) typeError(env, fn, "a dpi of at least 1");
    s.dpi = int(*v);
  }
  if (auto v = optString(env, o, "processAwareness", fn)) {
    auto it = awarenessNames().find(*v);
    if (it == awarenessNames().end())
      typeError(env, fn,
                "'unaware', 'system', 'perMonitor' or 'perMonitorV2' for 'processAwareness'");
    s.processAwareness = it->second;
  }
  if (auto v = optString(env, o, "threadCall", fn)) {
    if (*v == "v2")
      s.call = DpiCall::V2;
    else if (*v == "v1")
      s.call = DpiCall::V1Only;
    else if (*v == "none")
      s.call = DpiCall::None;
    else
      typeError(env, fn, "'v2', 'v1' or 'none' for 'threadCall'");
  }
  // Reached only when all the given keys were accepted, so an error in the last one leaves the
  // earlier settings in force.
  setDpi(s);
  return env.Undefined();
}

// Answers with the same keys and words that SetDpi accepts, so the object can be kept and passed
// back later to restore the settings.
Napi::Value Dpi(const Napi::CallbackInfo& info) {
  DpiSettings s = dpiSettings();
  Napi::Object o = Napi::Object::New(info.Env());
  o.Set("dpi", s.dpi);
  o.Set("processAwareness", awarenessName(s.processAwareness));
  o.Set("threadCall", s.call == DpiCall::V2 ? "v2" : s.call == DpiCall::V1Only ? "v1" : "none");
  return o;
}

// Uses the same words as processAwareness, so a thread's setting can be compared directly with
// that of the process.
Napi::Value ThreadDpiAwareness(const Napi::CallbackInfo& info) {
  uint32_t tid = uint32_t(numberArg(info, 0, "threadDpiAwareness", "a thread id"));
  return Napi::String::New(info.Env(), awarenessName(threadDpiAwareness(tid)));
}

Napi::Value ClearDrawingLogs(const Napi::CallbackInfo& info) {
  clearDrawingLogs();
  return info.Env().Undefined();
}

Napi::Value CallLog(const Napi::CallbackInfo& info) {
  const std::string fn = "callLog";
  Napi::Object o = objectArg(info, 0, fn, "an options object {api, clear}", true);
  // The api option selects entries by API name. As in InputLog, reading and clearing are one call.
  auto list = callLog(optString(info.Env(), o, "api", fn).value_or(""),
                      optBool(info.Env(), o, "clear", fn).value_or(false));
  Napi::Env env = info.Env();
  Napi::Array a = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    Napi::Object r = Napi::Object::New(env);
    r.Set("api", list[i].api);
    Napi::Object args = Napi::Object::New(env);
    for (const auto& arg : list[i].args) {
      // An argument is either text or a number, and isText says which of the two members holds it.
      // The script sees a JavaScript string or number accordingly, under the logged key.
      if (arg.isText)
        args.Set(arg.key, arg.text);
      else
        args.Set(arg.key, double(arg.number));
    }
    r.Set("args", args);
    r.Set("thread", list[i].thread);
    r.Set("failed", list[i].failed);
    // This value is in microseconds, while advanceTime and the time-outs here take milliseconds.
    r.Set("at", double(list[i].atMicros));
    // Present only for a failed call, so a missing key means success and an error of 0 stays
    // visible as such.
    if (list[i].failed) r.Set("error", list[i].error);
    a.Set(uint32_t(i), r);
  }
  return a;
}

Napi::Value ClearCallLog(const Napi::CallbackInfo& info) {
  clearCallLog();
  return info.Env().Undefined();
}

Napi::Value SetCallLogEnabled(const Napi::CallbackInfo& info) {
  setCallLogEnabled(booleanArg(info, 0, "setCallLogEnabled"));
  return info.Env().Undefined();
}

// Arranges failures for calls of one API. Without options it asks for one failure with no call
// skipped and no match. A missing error is passed as no value and not as 0, so the simulator can
// tell them apart; a match may be text or a number.
Napi::Value FailNext(const Napi::CallbackInfo& info) {
  const std::string fn = "failNext";
  Napi::Value api = argAt(info, 0);
  if (!api.IsString()) typeError(info.Env(), fn, "an API name");
  Napi::Object o = objectArg(info, 1, fn, "an options object {count, skip, match, error}", true);
  auto count = optNumber(info.Env(), o, "count", fn);
  auto skip = optNumber(info.Env(), o, "skip", fn);
  auto error = optNumber(info.Env(), o, "error", fn);
  std::optional<std::string> match = optMatch(info.Env(), o, fn);
  failNext(api.As<Napi::String>().Utf8Value(), count ? int(*count) : 1, skip ? int(*skip) : 0,
           match, error ? std::optional<uint32_t>(uint32_t(*error)) : std::nullopt);
  return info.Env().Undefined();
}

// Takes the same kind of match as FailNext, but no count or skip. A thread that is left out is
// passed as 0.
Napi::Value HoldCalls(const Napi::CallbackInfo& info) {
  const std::string fn = "holdCalls";
  Napi::Value api = argAt(info, 0);
  if (!api.IsString()) typeError(info.Env(), fn, "an API name");
  Napi::Object o = objectArg(info, 1, fn, "an options object {match, thread}", true);
  auto thread = optNumber(info.Env(), o, "thread", fn);
  holdCalls(api.As<Napi::String>().Utf8Value(), optMatch(info.Env(), o, fn),
            thread ? uint32_t(*thread) : 0);
  return info.Env().Undefined();
}

Napi::Value ReleaseCalls(const Napi::CallbackInfo& info) {
  releaseCalls();
  return info.Env().Undefined();
}

// Returns a number, not a list. A script can read it after HoldCalls to see whether a call has
// arrived, and before it lets the calls go with ReleaseCalls.
Napi::Value HeldCalls(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), heldCalls());
}

// The options object is required here, because hwnd has no default. Skip and match have the same
// form and defaults as in FailNext.
Napi::Value DestroyOnCall(const Napi::CallbackInfo& info) {
  const std::string fn = "destroyOnCall";
  Napi::Value api = argAt(info, 0);
  if (!api.IsString()) typeError(info.Env(), fn, "an API name");
  Napi::Object o = objectArg(info, 1, fn, "an options object {hwnd, skip, match}");
  auto hwnd = optNumber(info.Env(), o, "hwnd", fn);
  if (!hwnd) typeError(info.Env(), fn, "a window handle for 'hwnd'");
  auto skip = optNumber(info.Env(), o, "skip", fn);
  std::optional<std::string> match = optMatch(info.Env(), o, fn);
  destroyOnCall(api.As<Napi::String>().Utf8Value(), uintptr_t(*hwnd), skip ? int(*skip) : 0, match);
  return info.Env().Undefined();
}

Napi::Value ClearFailures(const Napi::CallbackInfo& info) {
  clearFailures();
  return info.Env().Undefined();
}

// The object itself is required, but each of its keys has a default: kind malloc, one failure,
// none skipped. kind is compared as text, so "new" without the brackets throws.
Napi::Value FailAllocations(const Napi::CallbackInfo& info) {
  const std::string fn = "failAllocations";
  Napi::Object o = objectArg(info, 0, fn, "an object {kind, count, skip}");
  std::string kind = optString(info.Env(), o, "kind", fn).value_or("malloc");
  if (kind != "malloc" && kind != "new[]")
    typeError(info.Env(), fn, "'malloc' or 'new[]' for 'kind'");
  failAllocations(kind, int(optNumber(info.Env(), o, "count", fn).value_or(1)),
                  int(optNumber(info.Env(), o, "skip", fn).value_or(0)));
  return info.Env().Undefined();
}

// Works like FailAllocations without a kind, but the object may be left out, which asks for one
// failure with none skipped.
Napi::Value FailThreadStart(const Napi::CallbackInfo& info) {
  const std::string fn = "failThreadStart";
  Napi::Object o = objectArg(info, 0, fn, "an object {count, skip}", true);
  failThreadStart(int(optNumber(info.Env(), o, "count", fn).value_or(1)),
                  int(optNumber(info.Env(), o, "skip", fn).value_or(0)));
  return info.Env().Undefined();
}

Napi::Value ThreadStartFailures(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), double(threadStartFailures()));
}

// Gives totals for this moment. Taken before and after an operation, two such objects show what
// was left behind. windowsLostAtThreadExit counts windows that were still alive when their thread
// ended; those are no longer in windows.
Napi::Value CountsFn(const Napi::CallbackInfo& info) {
  Counts c = counts();
  Napi::Object o = Napi::Object::New(info.Env());
  o.Set("handles", double(c.handles));
  o.Set("processHandles", double(c.processHandles));
  o.Set("eventHandles", double(c.eventHandles));
  o.Set("dcs", double(c.dcs));
  o.Set("gdiObjects", double(c.gdiObjects));
  o.Set("bitmaps", double(c.bitmaps));
  o.Set("bitmapBytes", double(c.bitmapBytes));
  o.Set("cursors", double(c.cursors));
  o.Set("windows", double(c.windows));
  o.Set("classes", double(c.classes));
  o.Set("timers", double(c.timers));
  o.Set("queues", double(c.queues));
  o.Set("windowsLostAtThreadExit", double(c.windowsLostAtThreadExit));
  o.Set("hooks", double(c.hooks));
  return o;
}

// ---- WinEvents -----------------------------------------------------------------

// The documented name of an event constant ("EVENT_OBJECT_SHOW"), or "".
const char* winEventName(uint32_t event) {
  // Covers only the events listed here. Hooks can be set for a far wider range, so an event
  // without a name is a normal case and not an error.
  static const std::map<uint32_t, const char*> names = {
      {0x0003, "EVENT_SYSTEM_FOREGROUND"},  {0x000A, "EVENT_SYSTEM_MOVESIZESTART"},
      {0x000B, "EVENT_SYSTEM_MOVESIZEEND"}, {0x0016, "EVENT_SYSTEM_MINIMIZESTART"},
      {0x0017, "EVENT_SYSTEM_MINIMIZEEND"}, {0x8000, "EVENT_OBJECT_CREATE"},
      {0x8001, "EVENT_OBJECT_DESTROY"},     {0x8002, "EVENT_OBJECT_SHOW"},
      {0x8003, "EVENT_OBJECT_HIDE"},        {0x8004, "EVENT_OBJECT_REORDER"},
      {0x8005, "EVENT_OBJECT_FOCUS"},       {0x800B, "EVENT_OBJECT_LOCATIONCHANGE"},
      {0x800C, "EVENT_OBJECT_NAMECHANGE"},  {0x8017, "EVENT_OBJECT_CLOAKED"},
      {0x8018, "EVENT_OBJECT_UNCLOAKED"},
  };
  auto it = names.find(event);
  return it == names.end() ? "" : it->second;
}

Napi::Value WinEventLog(const Napi::CallbackInfo& info) {
  const std::string fn = "winEventLog";
  Napi::Object o = objectArg(info, 0, fn, "an options object {clear}", true);
  auto list = winEventLog(optBool(info.Env(), o, "clear", fn).value_or(false));
  Napi::Env env = info.Env();
  Napi::Array a = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    Napi::Object r = Napi::Object::New(env);
    r.Set("event", list[i].event);
    // The name is an addition for reading. The number is given too, so entries whose event has no
    // name can still be told apart.
    r.Set("name", winEventName(list[i].event));
    r.Set("hwnd", double(list[i].hwnd));
    r.Set("idObject", list[i].idObject);
    r.Set("idChild", list[i].idChild);
    r.Set("thread", list[i].thread);
    r.Set("hooks", list[i].hooks);
    a.Set(uint32_t(i), r);
  }
  return a;
}

// Lists the hooks that are set now; a hook leaves the list when it is removed or when its thread
// ends. queued is the number of events that wait until the hook's thread retrieves messages.
Napi::Value WinEventHooks(const Napi::CallbackInfo& info) {
  auto list = winEventHooks();
  Napi::Env env = info.Env();
  Napi::Array a = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    Napi::Object r = Napi::Object::New(env);
    r.Set("handle", double(list[i].handle));
    r.Set("tid", list[i].tid);
    r.Set("eventMin", list[i].eventMin);
    r.Set("eventMax", list[i].eventMax);
    r.Set("pid", list[i].pid);
    r.Set("thread", list[i].thread);
    r.Set("flags", list[i].flags);
    r.Set("queued", double(list[i].queued));
    a.Set(uint32_t(i), r);
  }
  return a;
}

// Raises an event that no window change has caused. The number is not compared with the table in
// winEventName, so other events can be raised too. Without options all three values are 0. A
// cursor event needs OBJID_CURSOR, which is -9, and the conversion to int32_t keeps the sign.
Napi::Value RaiseWinEvent(const Napi::CallbackInfo& info) {
  const std::string fn = "raiseWinEvent";
  const uint32_t event = uint32_t(numberArg(info, 0, fn, "an event number"));
  Napi::Object o = objectArg(info, 1, fn, "an options object {hwnd, idObject, idChild}", true);
  raiseWinEventForTests(event, uintptr_t(optNumber(info.Env(), o, "hwnd", fn).value_or(0)),
                        int32_t(optNumber(info.Env(), o, "idObject", fn).value_or(0)),
                        int32_t(optNumber(info.Env(), o, "idChild", fn).value_or(0)));
  return info.Env().Undefined();
}

// Runs when the module is loaded and fills the exports that the script sees.
Napi::Object Init(Napi::Env env, Napi::Object exports) {
  struct Entry {
    const char* name;
    Napi::Value (*fn)(const Napi::CallbackInfo&);
  };
  // Scripts can reach a function only through a row in this table. The name here is the public
  // one, and it may differ from that of the C++ function, as with destroyWindow and counts.
  static const Entry entries[] = {
      {"reset", Reset},
      {"currentThreadId", CurrentThreadId},
      {"setHostProcess", SetHostProcess},
      {"hostProcessId", HostProcessId},
      {"setProcess", SetProcess},
      {"removeProcess", RemoveProcess},
      {"createWindow", CreateWindow},
      {"setWindow", SetWindow},
      {"destroyWindow", DestroyWindowFn},
      {"getWindow", GetWindow},
      {"listWindows", ListWindows},
      {"windowFromPoint", WindowFromPointFn},
      {"activeWindow", ActiveWindow},
      {"setActiveWindow", SetActiveWindow},
      {"keyboardFocus", KeyboardFocus},
      {"setKeyboardFocus", SetKeyboardFocus},
      {"holdInputRouting", HoldInputRouting},
      {"classes", Classes},
      {"timers", Timers},
      {"moduleHandles", ModuleHandlesFn},
      {"moduleHandle", ModuleHandle},
      {"desktopWindow", DesktopWindow},
      {"mouseMove", MouseMove},
      {"mouseDown", MouseDown},
      {"mouseUp", MouseUp},
      {"click", Click},
      {"keyDown", KeyDown},
      {"keyUp", KeyUp},
      {"key", Key},
      {"inputLog", InputLog},
      {"inputHooks", InputHooks},
      {"setLowLevelHooksTimeout", SetLowLevelHooksTimeout},
      {"cursorPos", CursorPos},
      {"currentCursor", CurrentCursor},
      {"advanceTime", AdvanceTime},
      {"now", Now},
      {"setRealTime", SetRealTime},
      {"holdEventWaits", HoldEventWaits},
      {"deliverWinEventsInWindowReads", DeliverWinEventsInWindowReads},
      {"eventWaiters", EventWaiters},
      {"waitIdle", WaitIdle},
      {"waitForWindow", WaitForWindow},
      {"waitForNoQueues", WaitForNoQueues},
      {"setMonitors", SetMonitors},
      {"monitors", Monitors},
      {"setScreenColor", SetScreenColor},
      {"fillScreen", FillScreen},
      {"setUnreadable", SetUnreadable},
      {"screenPixel", ScreenPixel},
      {"setFontMetrics", SetFontMetrics},
      {"drawingLog", DrawingLog},
      {"clearDrawingLogs", ClearDrawingLogs},
      {"bitmapPixel", BitmapPixel},
      {"bitmaps", Bitmaps},
      {"windowPixels", WindowPixels},
      {"sendDpiChanged", SendDpiChanged},
      {"setDpi", SetDpi},
      {"dpi", Dpi},
      {"threadDpiAwareness", ThreadDpiAwareness},
      {"callLog", CallLog},
      {"clearCallLog", ClearCallLog},
      {"setCallLogEnabled", SetCallLogEnabled},
      {"failNext", FailNext},
      {"destroyOnCall", DestroyOnCall},
      {"holdCalls", HoldCalls},
      {"releaseCalls", ReleaseCalls},
      {"heldCalls", HeldCalls},
      {"clearFailures", ClearFailures},
      {"failAllocations", FailAllocations},
      {"failThreadStart", FailThreadStart},
      {"threadStartFailures", ThreadStartFailures},
      {"counts", CountsFn},
      {"winEventLog", WinEventLog},
      {"winEventHooks", WinEventHooks},
      {"raiseWinEvent", RaiseWinEvent},
  };
  // The name is passed a second time to Function::New, which makes it the name of the JavaScript
  // function itself, as shown in stack traces.
  for (const auto& e : entries) exports.Set(e.name, Napi::Function::New(env, e.fn, e.name));
  return exports;
}

}  // namespace

NAPI_STATIC_MODULE(win32sim, Init)
