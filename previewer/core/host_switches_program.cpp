#include "core/host_switches_program.hpp"

#include <cstdlib>

namespace pm::previewer {

HostSwitches& program_switches() {
  static HostSwitches switches;
  return switches;
}

void take_machine_registry_folder_from_environment() {
  const char* dir = std::getenv(kMachineRegistryDirVariable);
  program_switches().machine_registry_folder = dir != nullptr ? dir : "";
}

}  // namespace pm::previewer

// Exported from the program (--export-dynamic-symbol): the library's
// host_switches() finds it there.
extern "C" __attribute__((visibility("default"))) const pm::previewer::HostSwitches* pm_host_switches() {
  return &pm::previewer::program_switches();
}
