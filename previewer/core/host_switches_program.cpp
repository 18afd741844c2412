#include "core/host_switches_program.hpp"

#include <cstdlib>

namespace pm::previewer {

HostSwitches& programSwitches() {
  static HostSwitches switches;
  return switches;
}

void takeMachineRegistryFolderFromEnvironment() {
  const char* dir = std::getenv(kMachineRegistryDirVariable);
  programSwitches().machineRegistryFolder = dir != nullptr ? dir : "";
}

}  // namespace pm::previewer

// Exported from the program (--export-dynamic-symbol): the library's
// hostSwitches() finds it there.
extern "C" __attribute__((visibility("default"))) const pm::previewer::HostSwitches* pm_host_switches() {
  return &pm::previewer::programSwitches();
}
