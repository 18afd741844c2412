/*
 * Writes a string as JSON text by copying unescaped runs whole, after checking that it is valid
 * UTF-8.
 */
#include "base/json_text.hpp"

#include <cstdio>
#include <string_view>

#include "base/text.hpp"

namespace pm {

namespace {

// Valid UTF-8 only: what the general writer would write for it.
std::string quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 32 + 2);
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Bytes of multi-byte characters are 0x80 or above, so they stay in the run and are copied
    // unescaped.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char code[7];
        std::snprintf(code, sizeof code, "\\u%04x", c);
        out += code;
      }
    }
  }
  // The tail after the last escape; for a string without escapes, the whole of it.
  out.append(s, run, s.size() - run);
  out.push_back('"');
  return out;
}

}  // namespace

std::optional<std::string> quoted_utf8(std::string_view s) {
  if (!text::valid_utf8(s)) return std::nullopt;
  return quoted(s);
}

}  // namespace pm
