#pragma once
// The two registry roots and the files that hold them: machine-wide under
// /etc (writable only by root) and per user under $XDG_CONFIG_HOME.
#include <filesystem>

#include "registry/store.hpp"

namespace pm::registry {

enum class RegistryRoot { local_machine, current_user };

// Names the folder of the machine-wide store instead of /etc/parchlet-markdown,
// so that tests and staged installs need not write to /etc.
inline constexpr char kMachineRegistryDirVariable[] = "PM_MACHINE_REGISTRY_DIR";
inline constexpr char kStoreFileName[] = "registry.reg";

std::filesystem::path storeFile(RegistryRoot root);
inline RegistryStore openRoot(RegistryRoot root) { return RegistryStore(storeFile(root)); }

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER", for the log.
const char* rootName(RegistryRoot root);

}  // namespace pm::registry
