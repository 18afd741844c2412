#pragma once
// One registry root kept as a file. Readers read the file as it stands;
// every change is a read-modify-write under an exclusive lock on a lock file
// beside it, written to a temporary file, flushed to disk and renamed over
// the store, so a crash leaves the old content or the new one, and two
// processes changing the store at once lose nothing. A damaged file is
// reported and never overwritten.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "registry/reg_error.hpp"
#include "registry/registry_data.hpp"

namespace pm::registry {

class RegistryStore {
 public:
  explicit RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }

  // A missing file is an empty store.
  RegResult<RegistryData> load() const;
  // Nothing when the key or value is not there.
  RegResult<std::optional<RegValue>> get_value(std::string_view key, std::string_view name) const;

  // Creates the key and its missing parents, or opens it when it is there;
  // either way only when this process may write the store (access_denied
  // otherwise), as opening a key for writing does.
  RegStatus create_key(std::string_view key);
  // not_found when the key is missing.
  RegStatus set_value(std::string_view key, std::string_view name, const RegValue& data);
  // not_found when the key or the value is missing.
  RegStatus delete_value(std::string_view key, std::string_view name);
  // The key with all its subkeys; not_found when the key is missing.
  RegStatus delete_tree(std::string_view key);

 private:
  // Runs `change` on the current content under the lock and writes the
  // result when it answers true.
  RegStatus modify(const std::function<RegResult<bool>(RegistryData&)>& change);

  std::filesystem::path file_;
};

}  // namespace pm::registry
