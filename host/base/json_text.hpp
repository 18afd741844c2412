#pragma once
// The JSON text of a value as the host sends it to the page.
#include <string>

#include <nlohmann/json.hpp>

namespace pm {

// Compact JSON, UTF-8 kept as it is, invalid UTF-8 replaced by U+FFFD. A
// string (a document's text, a whole file) is written by one pass over its
// bytes: the general writer takes some 20 ms for 2 MB, which every opening
// and reload of a long file waited on.
std::string json_text(const nlohmann::json& value);

}  // namespace pm
