// Module registration through a static constructor and napi_module_register.
//
// The host runs the constructor when it loads the library; the constructor hands
// a filled napi_module descriptor to napi_module_register. The pointer to the
// constructor sits in the initialiser table (.CRT$XCU on Windows, .init_array on
// ELF) and is the library's only exported symbol on Windows:
//   NAPI_STATIC_MODULE(systemRecord, Init)  exports  _register_systemRecord_
#pragma once

#include <napi.h>

#if defined(_MSC_VER)
#pragma section(".CRT$XCU", read)
#define NAPI_STATIC_CTOR(fn)                                                    \
  static void __cdecl fn(void);                                                 \
  extern "C" {                                                                  \
  __declspec(dllexport, allocate(".CRT$XCU")) void(__cdecl * fn##_)(void) = fn; \
  }                                                                             \
  static void __cdecl fn(void)
#elif defined(_WIN32)
#define NAPI_STATIC_CTOR(fn)                                                                 \
  static void fn(void);                                                                      \
  extern "C" {                                                                               \
  __declspec(dllexport) __attribute__((section(".CRT$XCU"), used)) void (*fn##_)(void) = fn; \
  }                                                                                          \
  static void fn(void)
#else
#define NAPI_STATIC_CTOR(fn)                                                                     \
  static void fn(void);                                                                          \
  extern "C" {                                                                                   \
  __attribute__((visibility("default"), section(".init_array"), used)) void (*fn##_)(void) = fn; \
  }                                                                                              \
  static void fn(void)
#endif

#if defined(_MSC_VER)
#define NAPI_STATIC_SUPPRESS_DEPRECATION_BEGIN \
  __pragma(warning(push)) __pragma(warning(disable : 4996))
#define NAPI_STATIC_SUPPRESS_DEPRECATION_END __pragma(warning(pop))
#else
#define NAPI_STATIC_SUPPRESS_DEPRECATION_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
#define NAPI_STATIC_SUPPRESS_DEPRECATION_END _Pragma("GCC diagnostic pop")
#endif

// modname: the module name as a bare token; initfn: Napi::Object(Napi::Env, Napi::Object).
#define NAPI_STATIC_MODULE(modname, initfn)                                               \
  static napi_value modname##_registerModule(napi_env env, napi_value exports) {          \
    return Napi::RegisterModule(env, exports, initfn);                                    \
  }                                                                                       \
  static napi_module modname##_moduleDescriptor = {NAPI_MODULE_VERSION,                   \
                                                   0,                                     \
                                                   __FILE__,                              \
                                                   modname##_registerModule,              \
                                                   #modname,                              \
                                                   nullptr,                               \
                                                   {nullptr, nullptr, nullptr, nullptr}}; \
  NAPI_STATIC_CTOR(_register_##modname) {                                                 \
    NAPI_STATIC_SUPPRESS_DEPRECATION_BEGIN                                                \
    napi_module_register(&modname##_moduleDescriptor);                                    \
    NAPI_STATIC_SUPPRESS_DEPRECATION_END                                                  \
  }
