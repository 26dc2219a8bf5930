// libFuzzer target: velquist's capture-source resolution and its reading of
// the middle field, run on the module's own code against the simulated Win32
// layer. The module's resolution source is compiled into this file, which
// reaches the helpers of its anonymous namespace too; it makes no Node-API
// call, so no Node-API host is needed.
//
// Each input is used three ways:
//   - as the text getWindowInfoLists hands to resolveCaptureSources (up to its
//     first NUL): records are checked field by field, JSON errors for the
//     bounded message the script would get;
//   - as one middle field: parseWindowsAtoi against the C library's strtol,
//     saturated to the int range as the Windows runtime's atoi saturates;
//   - as one id: splitByDelimiter gives one field more than there are colons,
//     and the fields joined by colons give the id back.
// A failed check aborts, which libFuzzer reports with the input.
#include "../../window-info/source/capture-sources.cpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "control.h"

using namespace velquist;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

#define CHECK(condition, detail)                \
  do {                                          \
    if (!(condition)) fail(#condition, detail); \
  } while (0)

int32_t referenceAtoi(const char* text) {
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

std::string printfFloat(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

void checkRecord(const WindowInfoNode& node) {
  CHECK(
      node.owner_name != nullptr && node.window_name != nullptr && node.chrome_source_id != nullptr,
      "a text of a record is null");
  CHECK(node.window_name[0] == '\0', node.window_name);
  CHECK(node.id == 1 && node.type == 0, std::to_string(node.id));
  for (const int32_t state : {node.is_maximize, node.is_minimize, node.is_visible}) {
    CHECK(state == 0 || state == 1, std::to_string(state));
  }
  for (const float value : {node.pos_x, node.pos_y, node.width, node.height}) {
    CHECK(formatFloat(value) == printfFloat(value), printfFloat(value));
  }
}

void checkErrorMessage(const char* message) {
  const std::string bounded = boundedErrorMessage(message).text;
  const size_t length = std::strlen(message);
  if (length <= kErrorMessageLimit) {
    CHECK(bounded == message, bounded);
    return;
  }
  const size_t kept = bounded.size() - (sizeof kCutMarker - 1);
  CHECK(bounded.size() <= kErrorMessageLimit && bounded.size() > kErrorMessageLimit - 4 - 3,
        bounded);
  CHECK(bounded.compare(kept, std::string::npos, kCutMarker) == 0, bounded);
  CHECK(std::memcmp(bounded.data(), message, kept) == 0, bounded);
  // The cut is at a character boundary: the first byte left out starts one.
  CHECK((static_cast<unsigned char>(message[kept]) & 0xC0) != 0x80, bounded);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  win32sim::setCallLogEnabled(false);
  // A few real windows for ids to name; handle numbers are printed so that
  // seeds can use them.
  win32sim::setProcess({4321, u"\\Device\\HarddiskVolume3\\Apps\\recorder.exe", false, false});
  win32sim::setProcess({77, u"\\Device\\HarddiskVolume3\\dir\\", false, false});
  win32sim::setProcess({78, u"", true, false});
  const struct {
    uint32_t pid;
    win32sim::Rect rect;
    bool maximized, minimized, visible;
  } windows[] = {
      {4321, {-8, -8, 1928, 1048}, true, false, true},
      {77, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false, true, true},
      {78, {16777217, 3, 16777219, 5}, false, false, false},
  };
  for (const auto& w : windows) {
    win32sim::WindowDesc desc;
    desc.pid = w.pid;
    desc.rect = w.rect;
    desc.maximized = w.maximized;
    desc.minimized = w.minimized;
    desc.visible = w.visible;
    std::fprintf(stderr, "fuzz: window %llu (pid %u)\n",
                 static_cast<unsigned long long>(win32sim::createForeignWindow(desc)), w.pid);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  try {
    const WindowInfoList list(resolveCaptureSources(input.c_str()));
    for (const WindowInfoNode* node = list.head(); node != nullptr; node = node->next)
      checkRecord(*node);
  } catch (const nlohmann::json::exception& error) {
    checkErrorMessage(error.what());
  }

  CHECK(parseWindowsAtoi(input.c_str()) == referenceAtoi(input.c_str()), input);

  const std::vector<std::string> fields = splitByDelimiter(input, ":");
  CHECK(fields.size() == static_cast<size_t>(std::count(input.begin(), input.end(), ':')) + 1,
        input);
  std::string joined = fields.front();
  for (size_t i = 1; i < fields.size(); ++i) joined += ":" + fields[i];
  CHECK(joined == input, joined);
  return 0;
}
