// The native functions of the module "systemRecord", as module.cpp puts them
// on the exports object. Each runs on the script thread of the environment
// that calls it.
#pragma once

#include <napi.h>

namespace velquist {

// window-info-lists.cpp
Napi::Value getWindowInfoLists(const Napi::CallbackInfo& info);
Napi::Value enumerateMaximizeWindows(const Napi::CallbackInfo& info);

// geometry.cpp
Napi::Value getWindowDetailLists(const Napi::CallbackInfo& info);
Napi::Value enumerateCaptureWindows(const Napi::CallbackInfo& info);
Napi::Value getForegroundWindowInfo(const Napi::CallbackInfo& info);
Napi::Value enumerateMonitorInfos(const Napi::CallbackInfo& info);

// watch.cpp
Napi::Value watchWindowChanges(const Napi::CallbackInfo& info);
Napi::Value watchForegroundChanges(const Napi::CallbackInfo& info);
Napi::Value closeWatch(const Napi::CallbackInfo& info);

}  // namespace velquist
