#pragma once
// Unicode facts the broker relies on: UTF-8 validity, counting scalar
// values, full lower-casing and the White_Space property (all from ICU), and
// the lines of a text, as search and backlinks find them.
#include <string.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace pm::text {

bool valid_utf8(std::string_view s);

// Length of `s` without a multi-byte sequence that is cut off at its end.
std::size_t complete_utf8_prefix(std::string_view s);

// Number of Unicode scalar values in valid UTF-8.
std::size_t count_scalars(std::string_view s);

// Byte offset of the n-th scalar value (clamped to the end).
std::size_t scalar_offset(std::string_view s, std::size_t n);

// Full Unicode lower-casing, locale independent (final sigma included).
std::string to_lower(std::string_view s);
void to_lower_into(std::string_view s, std::string& out);

bool is_white_space(char32_t c);

// The scalar value starting at s[i]; advances i. Input must be valid UTF-8.
char32_t decode(std::string_view s, std::size_t& i);

// Whitespace removed at both ends (White_Space property).
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);

// The first n scalar values of s.
std::string_view first_scalars(std::string_view s, std::size_t n);

// s cut to its first n scalar values with "…" after them, or s whole when
// it has no more than n.
std::string shortened(std::string_view s, std::size_t n);

// Lines end at "\n"; a "\r" right before it is not part of the line; a final
// piece after the last "\n" is a line when it is not empty.
struct LineSpan {
  std::size_t begin, end;  // the line is s[begin, end)
  std::size_t next;        // where the next line begins: after the "\n", or the end of s
};

// Where the line holding byte `at` begins.
inline std::size_t line_start(std::string_view s, std::size_t at) {
  const void* nl = at == 0 ? nullptr : ::memrchr(s.data(), '\n', at);
  return nl == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(nl) - s.data()) + 1;
}

// The line that begins at `begin`, its end looked for from `from` on (a
// position of the line at or after `begin`).
inline LineSpan line_from(std::string_view s, std::size_t begin, std::size_t from) {
  const std::size_t nl = s.find('\n', from);
  if (nl == std::string_view::npos) return {begin, s.size(), s.size()};
  const std::size_t end = nl > begin && s[nl - 1] == '\r' ? nl - 1 : nl;
  return {begin, end, nl + 1};
}

// The line holding byte `at` (a "\n" belongs to the line it ends).
inline LineSpan line_around(std::string_view s, std::size_t at) { return line_from(s, line_start(s, at), at); }

template <typename F>
void for_each_line(std::string_view s, F&& f) {
  std::size_t number = 1;
  for (std::size_t pos = 0; pos < s.size(); ++number) {
    const LineSpan line = line_from(s, pos, pos);
    if (!f(number, s.substr(line.begin, line.end - line.begin))) return;
    pos = line.next;
  }
}

}  // namespace pm::text
