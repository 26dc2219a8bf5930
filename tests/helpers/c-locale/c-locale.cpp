// c-locale.node: changes the numeric locale of the C runtime, as a host or
// another library in the process may do. In the mingw-w64 build this module
// and the Windows modules all use msvcrt.dll, so the change reaches them; with
// MSVC's static runtime each module has a runtime of its own.
//
//   setNumericLocale(name) -> { locale, sample }
//     locale  what setlocale(LC_NUMERIC, name) answered, null when refused
//     sample  snprintf "%f" of 1.5 under the locale now in force
#include <clocale>
#include <cstdio>
#include <string>

#include <napi.h>

#include "napi_static_module.h"

namespace {

Napi::Value SetNumericLocale(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::string name = info[0].As<Napi::String>().Utf8Value();
  const char* answer = std::setlocale(LC_NUMERIC, name.c_str());
  char sample[32];
  std::snprintf(sample, sizeof sample, "%f", 1.5);
  Napi::Object result = Napi::Object::New(env);
  result.Set("locale",
             answer != nullptr ? Napi::Value(Napi::String::New(env, answer)) : env.Null());
  result.Set("sample", Napi::String::New(env, sample));
  return result;
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("setNumericLocale", Napi::Function::New<SetNumericLocale>(env));
  return exports;
}

}  // namespace

NAPI_STATIC_MODULE(c_locale, Init)
