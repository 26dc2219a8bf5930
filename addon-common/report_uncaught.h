// A script callback's exception reported as uncaught.
#pragma once

#include <napi.h>

// As the host reports an exception of its own callbacks: the process's
// 'uncaughtException' listeners (in a Worker, the Worker's 'error' event),
// or the end of the process when there is none. Left pending instead, node 20
// would only print a deprecation warning (DEP0168) and drop it.
// While the environment goes away (a Worker terminated or calling
// process.exit(), the process exiting) a call into the script fails with no
// exception of its own; node-addon-api still makes an Error of that
// (NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS, which the build sets for both
// modules) instead of ending the process, and napi_fatal_exception refuses
// to run there: nothing is reported.
void reportUncaught(napi_env env, const Napi::Error& error) noexcept;
