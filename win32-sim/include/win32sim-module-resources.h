// The resources a module's resource script names, as the Linux build gives
// them to the simulated layer: a table that the build generates from the
// script (win32sim_module_resources in win32-sim/CMakeLists.txt) and that
// registers itself when the module is loaded. Module code never includes it.
#pragma once

#include <cstdint>

namespace win32sim {

enum ResourceType : uint32_t { ResourceCursor = 12 };  // RT_GROUP_CURSOR

struct ModuleResource {
  ResourceType type;
  uint32_t id;
  const char* file;  // the file the script names, for the log
  uint32_t size;     // its size in bytes
};

}  // namespace win32sim

// `anchor`: an address inside the module; `count` entries of `table`.
extern "C" void win32simRegisterModuleResources(const void* anchor,
                                                const win32sim::ModuleResource* table,
                                                uint32_t count);
