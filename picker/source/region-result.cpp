// A region pick's selection as a script object (script thread): the kind,
// the bounds, the monitor as velquist's listMonitors gives it with its
// device name, and the window in velquist's forms. Every key is an own data
// property, whatever a script has put on Object.prototype.

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "pick.h"
#include "rect_util.h"

namespace tintaro {

namespace {

// Builds an object from key and value pairs, in the order given. Defining a property, unlike
// assigning it, runs no setter inherited from Object.prototype and is not stopped by a read-only
// property there; the attributes are those of a plain assignment: writable, enumerable and
// configurable.
Napi::Object recordOf(Napi::Env env,
                      std::initializer_list<std::pair<const char*, Napi::Value>> fields) {
  Napi::Object object = Napi::Object::New(env);
  for (const auto& [key, value] : fields)
    object.DefineProperty(Napi::PropertyDescriptor::Value(key, value, napi_default_jsproperty));
  return object;
}

// Turns edges into an origin and a size: left -1920, top 0, right 0, bottom 1080 gives x -1920, y
// 0, width 1920, height 1080.
Napi::Object rectObject(Napi::Env env, const RECT& r) {
  return recordOf(env, {{"x", Napi::Number::New(env, r.left)},
                        {"y", Napi::Number::New(env, r.top)},
                        {"width", Napi::Number::New(env, static_cast<double>(rectWidth(r)))},
                        {"height", Napi::Number::New(env, static_cast<double>(rectHeight(r)))}});
}

// The scale is a floating-point division by 96, so 144 DPI gives 1.5 and not 1.
Napi::Object monitorObject(Napi::Env env, const RegionSelection::Monitor& m) {
  return recordOf(env, {{"bounds", rectObject(env, m.bounds)},
                        {"workArea", rectObject(env, m.workArea)},
                        {"dpi", Napi::Number::New(env, m.dpi)},
                        {"scale", Napi::Number::New(env, m.dpi / 96.0)},
                        {"primary", Napi::Boolean::New(env, m.primary)},
                        {"name", Napi::String::New(env, m.name)}});
}

Napi::Object windowObject(Napi::Env env, const addon_common::RecordableWindow& w) {
  // Taken through a signed type, so a handle whose top bit is set comes out negative, in
  // `sourceId` and `handle` alike. A handle of 0x1A2B gives 6699 and the id "window:6699:0".
  const auto handle = static_cast<long long>(reinterpret_cast<intptr_t>(w.handle));
  return recordOf(env,
                  {{"sourceId", Napi::String::New(env, "window:" + std::to_string(handle) + ":0")},
                   {"handle", Napi::Number::New(env, static_cast<double>(handle))},
                   {"title", Napi::String::New(env, w.title)},
                   {"className", Napi::String::New(env, w.className)},
                   {"frame", rectObject(env, w.frame)},
                   {"owner", recordOf(env, {{"pid", Napi::Number::New(env, w.ownerPid)},
                                            {"name", Napi::String::New(env, w.ownerName)}})}});
}

}  // namespace

// The `window` key is present for every kind: it is null when hasWindow is false, so a script can
// read it without first checking that it exists.
Napi::Object selectionObject(Napi::Env env, const RegionSelection& selection) {
  return recordOf(
      env, {{"kind", Napi::String::New(env, selection.kind)},
            {"bounds", rectObject(env, selection.bounds)},
            {"monitor", monitorObject(env, selection.monitor)},
            {"window",
             selection.hasWindow ? Napi::Value(windowObject(env, selection.window)) : env.Null()}});
}

}  // namespace tintaro
