#include "registry/roots.hpp"

#include "core/host_switches.hpp"
#include "settings/config_folder.hpp"

namespace pm::registry {

std::filesystem::path store_file(RegistryRoot root) {
  if (root == RegistryRoot::LocalMachine) {
    const std::filesystem::path& moved = previewer::host_switches().machine_registry_folder;
    return (moved.empty() ? std::filesystem::path("/etc/parchlet-markdown") : moved) / kStoreFileName;
  }
  return xdg_base_folder("XDG_CONFIG_HOME", ".config").value_or("/.config") / "parchlet-markdown" / kStoreFileName;
}

const char* root_name(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

}  // namespace pm::registry
