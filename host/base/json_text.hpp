#pragma once
// The JSON text of a value as the host sends it to the page.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pm {

// `s` as a JSON string, if it is valid UTF-8.
std::optional<std::string> quoted_utf8(std::string_view s);

// Compact JSON, UTF-8 kept as it is, invalid UTF-8 replaced by U+FFFD, an
// object's members in the value's own order. A string (a document's text, a
// whole file) is written by one pass over its bytes: the general writer
// takes some 20 ms for 2 MB, which every opening and reload of a long file
// waited on.
// A record's members are written the same way, so a record carrying a part
// of a long text (fs_read_part) costs no more than the text alone.
template <typename Json>
std::string json_text(const Json& value) {
  if (value.is_string()) {
    if (auto quoted = quoted_utf8(value.template get_ref<const std::string&>())) return std::move(*quoted);
  }
  if (value.is_object()) {
    std::string out = "{";
    bool valid = true;
    for (auto it = value.begin(); valid && it != value.end(); ++it) {
      auto key = quoted_utf8(it.key());
      if (!key) valid = false;
      else {
        if (out.size() > 1) out += ',';
        out += *key;
        out += ':';
        out += json_text(it.value());
      }
    }
    if (valid) return out + '}';
  }
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace pm
