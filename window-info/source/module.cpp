// Module "systemRecord": window information behind desktop-capture source ids.
//
//   getWindowInfoLists(json)   JSON text of a list of ids "<kind>:<hwnd>:<n>";
//                              one object of thirteen strings per usable id,
//                              the last id first; undefined when none is usable
//   enumerateMaximizeWindows() undefined
//                              (both in window-info-lists.cpp, over the
//                              resolution in capture-sources.cpp)
//
// Beside them, window geometry in physical pixels, in records of numbers,
// booleans and UTF-8 texts (geometry.cpp):
//
//   getWindowDetailLists(ids)  an array of source-id strings; a record or null
//                              per id, in the order given
//   enumerateCaptureWindows()  records of the windows a recorder can offer,
//                              front to back
//   getForegroundWindowInfo()  the record of the window in front, or null
//   enumerateMonitorInfos()    the monitors, primary first as the platform
//                              enumerates them
//
// And the watches (watch.cpp): window changes pushed as the window manager
// reports them, from one hook thread per process:
//
//   watchWindowChanges(ids, listener), watchForegroundChanges(listener),
//   closeWatch(id)
//
// This file registers the module and defines its functions on the exports
// object of each environment that loads it.
#include <napi.h>

#include "module.h"
#include "napi_static_module.h"

namespace velquist {

namespace {

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  // No function names: the script sees "" as each function's name.
  exports.Set(Napi::String::New(env, "getWindowInfoLists"),
              Napi::Function::New<getWindowInfoLists>(env));
  exports.Set(Napi::String::New(env, "enumerateMaximizeWindows"),
              Napi::Function::New<enumerateMaximizeWindows>(env));
  exports.Set(Napi::String::New(env, "getWindowDetailLists"),
              Napi::Function::New<getWindowDetailLists>(env));
  exports.Set(Napi::String::New(env, "enumerateCaptureWindows"),
              Napi::Function::New<enumerateCaptureWindows>(env));
  exports.Set(Napi::String::New(env, "getForegroundWindowInfo"),
              Napi::Function::New<getForegroundWindowInfo>(env));
  exports.Set(Napi::String::New(env, "enumerateMonitorInfos"),
              Napi::Function::New<enumerateMonitorInfos>(env));
  exports.Set(Napi::String::New(env, "watchWindowChanges"),
              Napi::Function::New<watchWindowChanges>(env));
  exports.Set(Napi::String::New(env, "watchForegroundChanges"),
              Napi::Function::New<watchForegroundChanges>(env));
  exports.Set(Napi::String::New(env, "closeWatch"), Napi::Function::New<closeWatch>(env));
  return exports;
}

}  // namespace

}  // namespace velquist

NAPI_STATIC_MODULE(systemRecord, velquist::Init)
