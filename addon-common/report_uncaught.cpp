// See report_uncaught.h.
#include "report_uncaught.h"

void reportUncaught(napi_env env, const Napi::Error& error) noexcept {
  try {
    napi_value value = error.Value();
    if (value != nullptr) napi_fatal_exception(env, value);
  } catch (...) {
  }
}
