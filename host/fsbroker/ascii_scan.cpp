/*
 * Finds a lower-cased ASCII needle in a text whatever the case of the text's ASCII letters. The
 * SSE2 build takes blocks of sixteen starts while they fit and leaves the rest to the one-by-one
 * loop, which in the portable build does all the work; either way the leftmost match is returned.
 */
#include "ascii_scan.hpp"

#if defined(__SSE2__) && !defined(PM_PORTABLE_SEARCH)
#define PM_SEARCH_SSE2 1
#include <emmintrin.h>
#else
#define PM_SEARCH_SSE2 0
#endif

namespace pm {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equal_ascii_ci(const char* text, const std::string& lower) {
  for (std::size_t k = 0; k < lower.size(); ++k)
    if (ascii_lower(text[k]) != lower[k]) return false;
  return true;
}

}  // namespace

// Places are filtered on the needle's first and last byte (either case)
// before the whole needle is compared: sixteen at a time with SSE2, one at a
// time in the portable loop.
std::size_t find_ascii_ci(std::string_view s, const std::string& lower, std::size_t from) {
  const std::size_t m = lower.size();
  if (m == 0 || s.size() < m) return std::string_view::npos;
  const std::size_t last = s.size() - m;  // last possible start
  const char f = lower[0], l = lower[m - 1];
  const char fu = (f >= 'a' && f <= 'z') ? static_cast<char>(f - 32) : f;
  const char lu = (l >= 'a' && l <= 'z') ? static_cast<char>(l - 32) : l;
  std::size_t i = from;
#if PM_SEARCH_SSE2
  const __m128i vf = _mm_set1_epi8(f), vfu = _mm_set1_epi8(fu), vl = _mm_set1_epi8(l), vlu = _mm_set1_epi8(lu);
  // A block needs sixteen possible starts left, which also keeps the second load, ending at i + m
  // + 14, inside the text. With 20 bytes and a needle of 3, last is 17: one block covers starts 0
  // to 15 and the loop below takes 16 and 17.
  while (i + 16 <= last + 1) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + m - 1));
    __m128i ma = _mm_or_si128(_mm_cmpeq_epi8(a, vf), _mm_cmpeq_epi8(a, vfu));
    __m128i mb = _mm_or_si128(_mm_cmpeq_epi8(b, vl), _mm_cmpeq_epi8(b, vlu));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ma, mb)));
    while (mask) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (equal_ascii_ci(s.data() + i + bit, lower)) return i + bit;
      // Clears the lowest set bit, so candidates are tried from left to right.
      mask &= mask - 1;
    }
    i += 16;
  }
#endif
  for (; i <= last; ++i) {
    const char a = s[i], b = s[i + m - 1];
    if ((a == f || a == fu) && (b == l || b == lu) && equal_ascii_ci(s.data() + i, lower)) return i;
  }
  return std::string_view::npos;
}

const char* search_scan_kind() { return PM_SEARCH_SSE2 ? "sse2" : "portable"; }

}  // namespace pm
