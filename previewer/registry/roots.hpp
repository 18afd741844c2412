#pragma once
// The two registry roots and the files that hold them: machine-wide under
// /etc (writable only by root; a program of ours may move it for tests, see
// core/host_switches.hpp) and per user under $XDG_CONFIG_HOME.
#include <filesystem>

#include "registry/store.hpp"

namespace pm::registry {

enum class RegistryRoot { LocalMachine, CurrentUser };

inline constexpr char kStoreFileName[] = "registry.reg";

std::filesystem::path store_file(RegistryRoot root);
inline RegistryStore open_root(RegistryRoot root) { return RegistryStore(store_file(root)); }

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER", for the log.
const char* root_name(RegistryRoot root);

}  // namespace pm::registry
