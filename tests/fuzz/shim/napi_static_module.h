// The fuzz build's stand-in for addon-common/napi_static_module.h: the module
// source compiles unchanged, but registers nothing, so the fuzz target has no
// Node-API call to link (the script-facing functions are never emitted).
#pragma once

#include <napi.h>

#define NAPI_STATIC_MODULE(modname, initfn) \
  [[maybe_unused]] static constexpr auto modname##_fuzzInit = &initfn;
