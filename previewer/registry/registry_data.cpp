/*
 * Keeps the registry as one flat, sorted list of keys, each entry carrying its full path, with no
 * tree of nodes. Lookups walk the list and compare names without regard to ASCII case, and subtree
 * operations compare path prefixes. Callers check paths and texts with the invalid_ functions
 * first, since the changing methods do not check them again. The changing methods report whether
 * anything changed.
 */
#include "registry/registry_data.hpp"

#include <algorithm>
#include <utility>

namespace pm::registry {

namespace {

// Folds only A to Z, so the bytes of UTF-8 letters beyond ASCII compare exactly and the locale
// plays no part.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders paths name by name, so that a key's subkeys follow it directly.
bool tree_before(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  for (; i < a.size() && i < b.size(); ++i) {
    // The separator counts as the lowest character. Compared as plain bytes, "a-b" would come
    // between "a" and "a\b", because "-" sorts before "\"; here "a\b" follows "a" directly.
    char ca = a[i] == '\\' ? '\0' : fold(a[i]);
    char cb = b[i] == '\\' ? '\0' : fold(b[i]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
  }
  return a.size() < b.size();
}

}  // namespace

bool within_key(std::string_view path, std::string_view key) {
  if (path.size() < key.size() || !same_name(path.substr(0, key.size()), key)) return false;
  // The match must end at a name's end: "Software\Classes2" begins with "Software\Classes" but is
  // not inside it.
  return path.size() == key.size() || path[key.size()] == '\\';
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

std::optional<std::string> invalid_key_path(std::string_view path) {
  if (path.empty()) return "the key path is empty";
  std::size_t start = 0;
  while (true) {
    // A leading, doubled or trailing separator yields an empty name: for "a\" the second round
    // starts at the end of the path and finds nothing there.
    std::size_t end = path.find('\\', start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (name.empty()) return "the key path \"" + std::string(path) + "\" has an empty name";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (char c : path) {
    // As unsigned, UTF-8 bytes from 0x80 up are not mistaken for control characters.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return "the key path has a control character";
  }
  return std::nullopt;
}

std::optional<std::string> invalid_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "a name or text holds a NUL character";
  return std::nullopt;
}

const RegKeyEntry* RegistryData::find_key(std::string_view path) const {
  for (const RegKeyEntry& k : keys_) {
    if (same_name(k.path, path)) return &k;
  }
  return nullptr;
}

RegKeyEntry* RegistryData::find_key_mut(std::string_view path) {
  return const_cast<RegKeyEntry*>(std::as_const(*this).find_key(path));
}

const RegValue* RegistryData::find_value(std::string_view path, std::string_view name) const {
  const RegKeyEntry* key = find_key(path);
  if (key == nullptr) return nullptr;
  for (const RegNamedValue& v : key->values) {
    if (same_name(v.name, name)) return &v.data;
  }
  return nullptr;
}

bool RegistryData::create_key(std::string_view path) {
  bool changed = false;
  std::size_t end = 0;
  // Goes from the outermost key inwards: "A\B\C" gives the prefixes "A", "A\B" and then the whole
  // path, and adds those that are missing.
  do {
    end = path.find('\\', end);
    std::string_view prefix = path.substr(0, end);
    if (find_key(prefix) == nullptr) {
      keys_.push_back(RegKeyEntry{std::string(prefix), {}});
      changed = true;
    }
    if (end != std::string_view::npos) ++end;
  } while (end != std::string_view::npos);
  if (changed) {
    // Adding and sorting move the entries, so pointers from find_key or find_value must not be
    // kept across this call.
    std::sort(keys_.begin(), keys_.end(),
              [](const RegKeyEntry& a, const RegKeyEntry& b) { return tree_before(a.path, b.path); });
  }
  return changed;
}

bool RegistryData::set_value(std::string_view path, std::string_view name, const RegValue& data) {
  RegKeyEntry* key = find_key_mut(path);
  if (key == nullptr) return false;
  for (RegNamedValue& v : key->values) {
    if (same_name(v.name, name)) {
      // The kind of data counts as well as its content: the text "1" and the number 1 are
      // different. An existing value keeps the letter case of its name.
      if (v.data == data) return false;
      v.data = data;
      return true;
    }
  }
  // The default value is written first, as it is listed first.
  auto at = name.empty() ? key->values.begin() : key->values.end();
  key->values.insert(at, RegNamedValue{std::string(name), data});
  return true;
}

bool RegistryData::delete_value(std::string_view path, std::string_view name) {
  RegKeyEntry* key = find_key_mut(path);
  if (key == nullptr) return false;
  return std::erase_if(key->values, [&](const RegNamedValue& v) { return same_name(v.name, name); }) > 0;
}

bool RegistryData::delete_tree(std::string_view path) {
  // Subkeys are entries of their own, so each one is matched by its path; removing only the exact
  // key would leave them without a parent.
  return std::erase_if(keys_, [&](const RegKeyEntry& k) { return within_key(k.path, path); }) > 0;
}

}  // namespace pm::registry
