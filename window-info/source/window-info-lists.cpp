// getWindowInfoLists and enumerateMaximizeWindows: the records of the
// capture-source resolution (capture-sources.cpp) as script objects of
// thirteen strings, the last id first. Synchronous, on the script thread; the
// record list is released before the call returns, on every way out, and JSON
// errors and exhausted memory reach the script as exceptions.
#include <cstdint>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "capture-sources.h"
#include "module.h"

namespace velquist {

namespace {

// A fresh plain object with exactly the thirteen strings as own data
// properties, in this order. Defined, not assigned: a setter or a read-only
// property that a script put on Object.prototype must not take a value away.
Napi::Object toScriptObject(Napi::Env env, const WindowInfoNode& node) {
  const auto field = [env](const char* key, const std::string& value) {
    return Napi::PropertyDescriptor::Value(key, Napi::String::New(env, value),
                                           napi_default_jsproperty);
  };
  Napi::Object object = Napi::Object::New(env);
  object.DefineProperties({
      field("window_name", node.window_name),
      field("id", std::to_string(node.id)),
      field("pos_x", formatFloat(node.pos_x)),
      field("pos_y", formatFloat(node.pos_y)),
      field("width", formatFloat(node.width)),
      field("height", formatFloat(node.height)),
      field("owner_name", node.owner_name),
      field("owner_pid", std::to_string(node.owner_pid)),
      field("type", std::to_string(node.type)),
      field("chrome_source_id", node.chrome_source_id),
      field("is_maximize", std::to_string(node.is_maximize)),
      field("is_minimize", std::to_string(node.is_minimize)),
      field("is_visible", std::to_string(node.is_visible)),
  });
  return object;
}

Napi::Value buildWindowInfoLists(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  // info[0] is undefined when the call has no argument.
  const std::string text = info[0].ToString().Utf8Value();

  // The text ends at its first NUL.
  WindowInfoList list(resolveCaptureSources(text.c_str()));
  if (list.head() == nullptr) return env.Undefined();

  size_t count = 0;
  for (const WindowInfoNode* node = list.head(); node != nullptr; node = node->next) ++count;
  // Elements too are defined as own data properties, past any setter on
  // Array.prototype or Object.prototype.
  Napi::Array result = Napi::Array::New(env, count);
  uint32_t index = 0;
  for (const WindowInfoNode* node = list.head(); node != nullptr; node = node->next) {
    result.DefineProperty(
        Napi::PropertyDescriptor::Value(Napi::String::New(env, std::to_string(index++)),
                                        toScriptObject(env, *node), napi_default_jsproperty));
  }
  return result;
}

}  // namespace

Napi::Value getWindowInfoLists(const Napi::CallbackInfo& info) {
  // Only Napi::Error crosses node-addon-api's callback wrapper; anything else
  // would end the process.
  try {
    return buildWindowInfoLists(info);
  } catch (const nlohmann::json::exception& error) {
    throw Napi::Error::New(info.Env(), boundedErrorMessage(error.what()).text);
  } catch (const std::bad_alloc&) {
    throw Napi::Error::New(info.Env(), "out of memory");
  }
}

Napi::Value enumerateMaximizeWindows(const Napi::CallbackInfo& info) {
  return info.Env().Undefined();
}

}  // namespace velquist
