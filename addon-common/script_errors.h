// Errors thrown or handed to scripts with a `code`, as Node's own errors
// carry one: a TypeError for an argument or option of the wrong type
// (ERR_INVALID_ARG_TYPE), a RangeError for a number outside what is taken
// (ERR_OUT_OF_RANGE), and for a Win32 call that failed an Error with the
// package's code, the call's name as `syscall` and its GetLastError number as
// `errno` (the names Node's system errors use). The messages are the
// modules' own.
#pragma once

#include <napi.h>

#include <cstdlib>
#include <string>

namespace addon_common {

inline Napi::TypeError argTypeError(Napi::Env env, const std::string& message) {
  Napi::TypeError error = Napi::TypeError::New(env, message);
  error.Set("code", Napi::String::New(env, "ERR_INVALID_ARG_TYPE"));
  return error;
}

inline Napi::RangeError outOfRangeError(Napi::Env env, const std::string& message) {
  Napi::RangeError error = Napi::RangeError::New(env, message);
  error.Set("code", Napi::String::New(env, "ERR_OUT_OF_RANGE"));
  return error;
}

// "<call> failed (GetLastError <lastError>)", the text of every platform
// failure the modules report.
inline std::string failureText(const std::string& call, unsigned long lastError) {
  return call + " failed (GetLastError " + std::to_string(lastError) + ")";
}

inline Napi::Error platformError(Napi::Env env, const char* code, const std::string& call,
                                 unsigned long lastError) {
  Napi::Error error = Napi::Error::New(env, failureText(call, lastError));
  error.Set("code", Napi::String::New(env, code));
  error.Set("syscall", Napi::String::New(env, call));
  error.Set("errno", Napi::Number::New(env, static_cast<double>(lastError)));
  return error;
}

// The Error of a failure kept as text (made on another thread, where no
// script value can be): platformError's where the text is failureText's,
// a plain Error with the text otherwise.
inline Napi::Error errorOfFailureText(Napi::Env env, const char* code, const std::string& text) {
  static const std::string marker = " failed (GetLastError ";
  const size_t at = text.find(marker);
  const size_t digits = at + marker.size();
  if (at != std::string::npos && at > 0 && text.size() > digits + 1 && text.back() == ')' &&
      text.find_first_not_of("0123456789", digits) == text.size() - 1) {
    const unsigned long lastError = std::strtoul(text.c_str() + digits, nullptr, 10);
    const std::string call = text.substr(0, at);
    if (failureText(call, lastError) == text) return platformError(env, code, call, lastError);
  }
  return Napi::Error::New(env, text);
}

}  // namespace addon_common
