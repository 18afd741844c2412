#pragma once
// The registry's shape in memory: keys named by paths of names joined with
// "\", each with named values (the empty name is the key's default value),
// each a string or a 32-bit number. Names compare without regard to ASCII
// letter case and keep the case they were created with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pm::registry {

using RegValue = std::variant<std::string, std::uint32_t>;

struct RegNamedValue {
  std::string name;
  RegValue data;
};

struct RegKeyEntry {
  std::string path;
  std::vector<RegNamedValue> values;
};

// Why a key path cannot be stored (empty names, control characters), or
// nothing when it can.
std::optional<std::string> invalid_key_path(std::string_view path);
// Why a value name or string data cannot be stored (a NUL), or nothing.
std::optional<std::string> invalid_text(std::string_view text);

bool same_name(std::string_view a, std::string_view b);
// Whether `path` names `key` itself or one of its subkeys.
bool within_key(std::string_view path, std::string_view key);

class RegistryData {
 public:
  // Every key, parents before their subkeys, siblings in name order.
  const std::vector<RegKeyEntry>& keys() const { return keys_; }

  const RegKeyEntry* find_key(std::string_view path) const;
  const RegValue* find_value(std::string_view path, std::string_view name) const;

  // Each answers whether anything changed. Paths must be valid.
  bool create_key(std::string_view path);  // and its missing parents
  bool set_value(std::string_view path, std::string_view name, const RegValue& data);  // key must exist
  bool delete_value(std::string_view path, std::string_view name);
  bool delete_tree(std::string_view path);  // the key and all its subkeys

 private:
  RegKeyEntry* find_key_mut(std::string_view path);

  std::vector<RegKeyEntry> keys_;
};

}  // namespace pm::registry
