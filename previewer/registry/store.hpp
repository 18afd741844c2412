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

#include "base/result.hpp"
#include "registry/registry_data.hpp"

namespace pm::registry {

class RegistryStore {
 public:
  explicit RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }

  // Every failure's text names the store and the reason, for the log.

  // A missing file is an empty store.
  Result<RegistryData> load() const;
  // Nothing when the key or value is not there.
  Result<std::optional<RegValue>> get_value(std::string_view key, std::string_view name) const;

  // Creates the key and its missing parents, or opens it when it is there;
  // either way only when this process may write the store, as opening a key
  // for writing does.
  Result<void> create_key(std::string_view key);
  // Fails when the key is missing.
  Result<void> set_value(std::string_view key, std::string_view name, const RegValue& data);
  // Whether the value was there to delete.
  Result<bool> delete_value(std::string_view key, std::string_view name);
  // The key with all its subkeys; whether the key was there.
  Result<bool> delete_tree(std::string_view key);

 private:
  // Runs `change` on the current content under the lock and writes the
  // result when it answers true; answers what `change` answered.
  Result<bool> modify(const std::function<Result<bool>(RegistryData&)>& change);

  std::filesystem::path file_;
};

}  // namespace pm::registry
