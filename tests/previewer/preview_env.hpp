#pragma once
// A private world for one test: the machine-wide registry store, the user's
// configuration and state folders all in a temporary folder, set through
// the environment and this program's switches (which the library reads),
// and put back afterwards.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "../host/temp_folder.hpp"
#include "core/host_switches_program.hpp"
#include "registry/roots.hpp"

namespace pm::testing {

class PreviewEnvironment {
 public:
  PreviewEnvironment() {
    set(previewer::kMachineRegistryDirVariable, (tmp_.path() / "etc").string());
    set("XDG_CONFIG_HOME", (tmp_.path() / "config").string());
    set("XDG_STATE_HOME", (tmp_.path() / "state").string());
  }
  ~PreviewEnvironment() {
    previewer::program_switches().machine_registry_folder = saved_folder_;
    for (const auto& [name, old] : saved_) {
      if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  PreviewEnvironment(const PreviewEnvironment&) = delete;
  PreviewEnvironment& operator=(const PreviewEnvironment&) = delete;

  void set(const std::string& name, const std::string& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
    // The library takes the folder from this program; the registration
    // command this test may run takes it from the environment.
    if (name == previewer::kMachineRegistryDirVariable) previewer::program_switches().machine_registry_folder = value;
  }

  // A folder below a regular file: no one, root included, can create it.
  std::string uncreatable(const std::string& name) const {
    return (tmp_.write("plain-file") / name).string();
  }
  void make_machine_store_unwritable() { set(previewer::kMachineRegistryDirVariable, uncreatable("etc")); }

  const TempFolder& tmp() const { return tmp_; }
  std::filesystem::path machine_store() const { return registry::store_file(registry::RegistryRoot::LocalMachine); }
  std::filesystem::path user_store() const { return registry::store_file(registry::RegistryRoot::CurrentUser); }
  std::filesystem::path log_file() const { return tmp_.path() / "state" / "parchlet-markdown" / "preview.log"; }

 private:
  TempFolder tmp_;
  std::filesystem::path saved_folder_ = previewer::program_switches().machine_registry_folder;
  std::map<std::string, std::optional<std::string>> saved_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pm::testing
