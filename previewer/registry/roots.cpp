#include "registry/roots.hpp"

#include "core/host_switches.hpp"
#include "core/xdg_folders.hpp"

namespace pm::registry {

std::filesystem::path storeFile(RegistryRoot root) {
  if (root == RegistryRoot::local_machine) {
    const std::filesystem::path& moved = previewer::hostSwitches().machineRegistryFolder;
    return (moved.empty() ? std::filesystem::path("/etc/parchlet-markdown") : moved) / kStoreFileName;
  }
  return previewer::xdgFolder("XDG_CONFIG_HOME", ".config") / "parchlet-markdown" / kStoreFileName;
}

const char* rootName(RegistryRoot root) {
  return root == RegistryRoot::local_machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

}  // namespace pm::registry
