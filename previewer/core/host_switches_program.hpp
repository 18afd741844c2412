#pragma once
// The switches of a program of ours (the preview host, the registration
// command, the tests), which the preview library it loads reads.
#include "core/host_switches.hpp"

namespace pm::previewer {

// Changed before the library is loaded, on the thread that loads it.
HostSwitches& program_switches();

// For tests and staged installs: PM_MACHINE_REGISTRY_DIR names the folder of
// the machine-wide store. Read by the programs only, never by the library.
inline constexpr char kMachineRegistryDirVariable[] = "PM_MACHINE_REGISTRY_DIR";
void take_machine_registry_folder_from_environment();

}  // namespace pm::previewer
