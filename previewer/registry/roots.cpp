/*
 * Chooses the file behind each registry root: the machine-wide folder can be replaced through an
 * environment variable, while the per-user one follows the XDG configuration folder.
 */
#include "registry/roots.hpp"

#include <cstdlib>

#include "xdg_folders.hpp"

namespace pm::registry {

std::filesystem::path storeFile(RegistryRoot root) {
  if (root == RegistryRoot::local_machine) {
    const char* dir = std::getenv(kMachineRegistryDirVariable);
    // A variable set to empty text counts as unset; used as it is, it would give a relative path.
    return std::filesystem::path(dir != nullptr && dir[0] != '\0' ? dir : "/etc/parchlet-markdown") /
           kStoreFileName;
  }
  return previewer::xdgFolder("XDG_CONFIG_HOME", ".config") / "parchlet-markdown" / kStoreFileName;
}

const char* rootName(RegistryRoot root) {
  return root == RegistryRoot::local_machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

}  // namespace pm::registry
