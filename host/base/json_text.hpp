#pragma once
// The JSON text of a value as the host sends it to the page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
//
// A value made by written_json is text written already: it is given as it is.
template <typename Json>
std::string json_text(const Json& value) {
  if (value.is_binary()) {
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
  }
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

// A value that carries its own JSON text, written straight from the records
// of a large answer (a tree of 100,000 notes is 17 MB of text; built as a
// value first, it took several times that). The general writer never sees
// it: only json_text, which gives the text as it is, and parse_written_json.
template <typename Json>
Json written_json(std::vector<std::uint8_t> text) {
  return Json::binary(std::move(text));
}

// The value itself: parses a written value, answers any other as it is.
template <typename Json>
Json parse_written_json(const Json& value) {
  if (!value.is_binary()) return value;
  const auto& bytes = value.get_binary();
  return Json::parse(bytes.begin(), bytes.end());
}

}  // namespace pm
