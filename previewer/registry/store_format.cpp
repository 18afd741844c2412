#include "registry/store_format.hpp"

#include <cstdio>

namespace pm::registry {

namespace {

constexpr std::string_view kStoreComment =
    "; Keys in [brackets], then their values: @=\"text\" is the default value, "
    "\"name\"=\"text\" a string, \"name\"=dword:0000002a a 32-bit number in hexadecimal.";

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // below 0x20. Through the unsigned copy, UTF-8 text is written unchanged.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          // Four characters and the terminator: byte 0x1B becomes \x1b.
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at the start of `in`, leaving `in` after the closing
// quotation mark; nothing when the quoting is broken.
std::optional<std::string> take_quoted(std::string_view& in) {
  // Every failure returns before `in` is changed. On success the view moves past the closing mark:
  // with "a"=1 the loop stops at index 2, three characters are dropped and =1 is left.
  if (in.empty() || in.front() != '"') return std::nullopt;
  std::string out;
  std::size_t i = 1;
  while (i < in.size() && in[i] != '"') {
    char c = in[i++];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= in.size()) return std::nullopt;
    char e = in[i++];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (i + 2 > in.size()) return std::nullopt;
        int hi = hex_value(in[i]), lo = hex_value(in[i + 1]);
        // Both digits must be hexadecimal, and \x00 is refused, so an escape cannot put a zero
        // byte into the text. For \x1b the result is 1 * 16 + 11 = 27.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  if (i >= in.size()) return std::nullopt;
  in.remove_prefix(i + 1);
  return out;
}

std::optional<std::uint32_t> parse_dword(std::string_view hex) {
  // Eight hexadecimal digits are exactly 32 bits, so the limit keeps the sum below from
  // overflowing. Shorter forms are accepted: 2a gives 2 * 16 + 10 = 42, the same as 0000002a.
  if (hex.empty() || hex.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : hex) {
    int d = hex_value(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

Failure damaged_at(std::size_t line, const std::string& what) {
  return fail("line " + std::to_string(line) + ": " + what);
}

}  // namespace

std::string format_store(const RegistryData& data) {
  std::string out;
  out += kStoreHeader;
  out += '\n';
  out += kStoreComment;
  out += '\n';
  const std::vector<RegKeyEntry>& keys = data.keys();
  // Testing only the next entry for a subkey relies on the keys being ordered with a key's subkeys
  // directly after it.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const RegKeyEntry& key = keys[i];
    // A key without values whose subkey follows is implied by that subkey;
    // a key without values or subkeys is written, so that it stays.
    if (key.values.empty() && i + 1 < keys.size() && within_key(keys[i + 1].path, key.path)) continue;
    out += "\n[";
    out += key.path;
    out += "]\n";
    for (const RegNamedValue& v : key.values) {
      // The default value is the one with the empty name. It must be written as @, because
      // parse_store rejects "" as a name.
      if (v.name.empty()) {
        out += '@';
      } else {
        append_quoted(out, v.name);
      }
      out += '=';
      if (const auto* text = std::get_if<std::string>(&v.data)) {
        append_quoted(out, *text);
      } else {
        // The longest result is "dword:" and eight digits, 14 characters plus the terminator; 42
        // is written as dword:0000002a.
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(std::get<std::uint32_t>(v.data)));
        out += buf;
      }
      out += '\n';
    }
  }
  return out;
}

Result<RegistryData> parse_store(std::string_view text) {
  RegistryData data;
  if (text.empty()) return data;
  std::string current;  // the key that values belong to; empty before the first
  bool header_seen = false;
  std::size_t line_no = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      // Every line the store writes ends with a line feed; a missing one
      // means the file was cut short.
      return damaged_at(line_no + 1, "the file ends in the middle of a line");
    }
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (!header_seen) {
      if (line != kStoreHeader) {
        return damaged_at(line_no, "the first line is not \"" + std::string(kStoreHeader) + "\"");
      }
      header_seen = true;
      continue;
    }
    std::string_view body = trim_spaces(line);
    if (body.empty() || body.front() == ';' || body.front() == '#') continue;

    if (body.front() == '[') {
      if (body.size() < 2 || body.back() != ']') return damaged_at(line_no, "a key line does not end with \"]\"");
      std::string_view path = body.substr(1, body.size() - 2);
      if (auto why = invalid_key_path(path)) return damaged_at(line_no, *why);
      current = std::string(path);
      data.create_key(current);
      continue;
    }

    if (current.empty()) return damaged_at(line_no, "a value comes before any [key]");
    std::string name;
    if (body.front() == '@') {
      body.remove_prefix(1);
    } else {
      auto quoted = take_quoted(body);
      if (!quoted) return damaged_at(line_no, "a value name is not properly quoted");
      if (quoted->empty()) return damaged_at(line_no, "the default value is written @, not \"\"");
      name = std::move(*quoted);
    }
    body = trim_spaces(body);
    if (body.empty() || body.front() != '=') return damaged_at(line_no, "a value name is not followed by \"=\"");
    body = trim_spaces(body.substr(1));

    RegValue value;
    if (same_name(body.substr(0, 6), "dword:")) {
      auto number = parse_dword(body.substr(6));
      if (!number) return damaged_at(line_no, "a dword is not 1 to 8 hexadecimal digits");
      value = *number;
    } else {
      auto quoted = take_quoted(body);
      if (!quoted || !trim_spaces(body).empty()) {
        return damaged_at(line_no, "a value is neither a quoted text nor dword:hexadecimal digits");
      }
      value = std::move(*quoted);
    }
    data.set_value(current, name, value);
  }
  return data;
}

}  // namespace pm::registry
