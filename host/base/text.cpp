/*
 * Answers questions about UTF-8 text from its bytes, with case and white space left to ICU. Scalar
 * values are found by one test: a byte of the form 10xxxxxx continues a sequence, any other starts
 * one. Only valid_utf8 judges whether sequences are well formed. The views that the trimming
 * functions and first_scalars answer point into the caller's text.
 */
#include "base/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace pm::text {

namespace {

bool all_ascii8(const unsigned char* p) {
  std::uint64_t w;
  // Copied because p may stand at any alignment; a byte outside ASCII has its top bit set.
  std::memcpy(&w, p, 8);
  return (w & 0x8080808080808080ULL) == 0;
}

bool all_ascii32(const unsigned char* p) {
  std::uint64_t w[4];
  std::memcpy(w, p, 32);
  return ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) == 0;
}

}  // namespace

// The rules of UTF-8 proper: no overlong forms, no surrogates, nothing above
// U+10FFFF. Runs of ASCII are skipped 32 or 8 bytes at a time.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 32 <= n && all_ascii32(p + i)) {
      i += 32;
      continue;
    }
    if (i + 8 <= n && all_ascii8(p + i)) {
      i += 8;
      continue;
    }
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    // Bounds for the second byte alone, narrowed by some lead bytes: ED A0 80 would be the
    // surrogate U+D800, so after ED the limit is 9F.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Must come before the reads below, which reach up to p[i + len - 1].
    if (i + len > n) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::size_t complete_utf8_prefix(std::string_view s) {
  // A sequence is at most 4 bytes: look back over at most 3 continuation
  // bytes for its lead byte and drop it when it asks for more than is there.
  const std::size_t n = s.size();
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    const unsigned char c = static_cast<unsigned char>(s[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    // For "a" followed by E2 82, back is 2 at the lead byte E2, which asks for 3, so only "a" is
    // kept.
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return len > back ? n - back : n;
  }
  return n;
}

std::size_t count_scalars(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::size_t scalar_offset(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Tested only at a lead byte, so the offset never falls inside a sequence.
      if (n == 0) return i;
      --n;
    }
    ++i;
  }
  return s.size();
}

// Clears out first, so s must not point into it.
void to_lower_into(std::string_view s, std::string& out) {
  out.clear();
  bool ascii = true;
  for (unsigned char c : s)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    out.resize(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return;
  }
  // The size is only a hint to the sink: lower-casing can change the length, as U+0130 grows from
  // two bytes to three.
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
  UErrorCode err = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink, nullptr, err);
}

std::string to_lower(std::string_view s) {
  std::string out;
  to_lower_into(s, out);
  return out;
}

bool is_white_space(char32_t c) {
  // ASCII is asked most often: its answers are taken from ICU once.
  static const auto ascii = [] {
    std::array<bool, 128> t{};
    for (UChar32 k = 0; k < 128; ++k) t[k] = u_isUWhiteSpace(k);
    return t;
  }();
  return c < 128 ? ascii[c] : u_isUWhiteSpace(static_cast<UChar32>(c));
}

char32_t decode(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  // The mask keeps the lead byte's value bits: E2 82 AC starts with 2, becomes 82 hex, then 20AC
  // hex.
  char32_t v = c & (0x7F >> len);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return v;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Decoding moves a copy, so i still marks the first character to keep when the loop breaks.
    std::size_t next = i;
    if (!is_white_space(decode(s, next))) break;
    i = next;
  }
  return s.substr(i);
}

std::string_view trim(std::string_view s) {
  s = trim_start(s);
  std::size_t end = s.size();
  while (end > 0) {
    // Steps back from the last byte to its lead byte, since decode reads only forwards.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t j = start;
    if (!is_white_space(decode(s, j))) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view first_scalars(std::string_view s, std::size_t n) { return s.substr(0, scalar_offset(s, n)); }

std::string shortened(std::string_view s, std::size_t n) {
  const std::size_t cut = scalar_offset(s, n);
  // The cut is at the end when s has n scalar values or fewer: with n = 3, "abc" stays whole and
  // "abcd" becomes "abc" and the ellipsis.
  if (cut == s.size()) return std::string(s);
  return std::string(s.substr(0, cut)) + "\u2026";
}

}  // namespace pm::text
