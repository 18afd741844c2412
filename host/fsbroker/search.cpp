#include "search.hpp"

// The ASCII scan filters sixteen places at a time with SSE2 where the
// compiler targets it (every x86-64); on other processors, or when the
// build asks for it (PM_PORTABLE_SEARCH), a portable loop gives the same
// answers.
#if defined(__SSE2__) && !defined(PM_PORTABLE_SEARCH)
#define PM_SEARCH_SSE2 1
#include <emmintrin.h>
#else
#define PM_SEARCH_SSE2 0
#endif

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/text.hpp"
#include "broker_error.hpp"
#include "walk.hpp"

namespace pm {

namespace fs = std::filesystem;

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Every character that changes when lower-cased, with its lower case alone
// and after a letter (where a final sigma takes its final form). Taken from
// ICU once.
struct Lowering {
  std::string ch, alone, after_letter;
};
const std::vector<Lowering>& lowerings() {
  static std::vector<Lowering> table;
  static std::once_flag once;
  std::call_once(once, [] {
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
      if (!u_hasBinaryProperty(cp, UCHAR_CHANGES_WHEN_LOWERCASED)) continue;
      std::string ch;
      icu::UnicodeString(cp).toUTF8String(ch);
      table.push_back(Lowering{ch, text::to_lower(ch), text::to_lower("a" + ch).substr(1)});
    }
  });
  return table;
}

bool has_ascii(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The characters whose lower case alone is more than one character (İ
// becomes "i" and a combining dot above), with that length. Lower-casing in
// context changes no length: final sigma is one character either way.
struct Growing {
  char32_t ch;
  std::size_t chars;
};
const std::vector<Growing>& growing() {
  static const std::vector<Growing> table = [] {
    std::vector<Growing> out;
    for (const Lowering& l : lowerings()) {
      const std::size_t n = text::count_scalars(l.alone);
      std::size_t i = 0;
      if (n != 1) out.push_back(Growing{text::decode(l.ch, i), n});
    }
    return out;
  }();
  return table;
}

// Columns of the lower-cased line mapped back to the line as written. A line
// whose lower case has as many characters as it has maps every column to
// itself (no character lowers to nothing); any other line holds a growing
// character, and its map is made once (measure).
class ColumnMap {
 public:
  void measure(std::string_view line, std::string_view lowered) {
    const std::size_t chars = text::count_scalars(line);
    if (chars == text::count_scalars(lowered)) return;
    ends_.resize(chars);
    std::size_t total = 0, k = 0;
    for (std::size_t i = 0; i < line.size();) {
      const char32_t c = text::decode(line, i);
      std::size_t n = 1;
      if (c >= 0x80)
        for (const Growing& g : growing())
          if (g.ch == c) n = g.chars;
      total += n;
      ends_[k++] = total;
    }
  }
  // The character as written that the lower-cased character `column` came from.
  std::size_t start(std::size_t column) const {
    if (ends_.empty()) return column;
    return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), column) - ends_.begin());
  }
  // The end (exclusive) as written of the characters that the lower-cased
  // characters before `column` came from: a character whose lower case is
  // cut by `column` counts whole.
  std::size_t end(std::size_t column) const {
    if (ends_.empty() || column == 0) return column;
    return static_cast<std::size_t>(std::lower_bound(ends_.begin(), ends_.end(), column) - ends_.begin()) + 1;
  }

 private:
  std::vector<std::size_t> ends_;  // lower-cased characters up to the end of each character as written
};

// Appends the occurrences in one line. `lowered` is the line lower-cased,
// `line` as written. An occurrence is found in the lower-cased line; its
// column and length are those of the characters as written that it covers.
struct LineScan {
  const Needle& needle;
  std::size_t limit;
  std::vector<SearchHit>& hits;
  bool whole_word = false;  // an occurrence inside a longer word is passed over

  bool full() const { return hits.size() >= limit; }

  void run(std::uint32_t number, std::string_view lowered, std::string_view line) {
    std::optional<PreviewLine> preview;  // measured once per line, on its first occurrence
    ColumnMap map;  // made with the preview
    std::size_t pos = 0, counted = 0, column = 0;  // column: characters of `lowered` before `counted`
    while (!full()) {
      std::size_t at = lowered.find(needle.lower, pos);
      if (at == std::string_view::npos) return;
      if (whole_word && !word_bounded(lowered, at, at + needle.lower.size())) {
        // The next place may start inside this one ("aba" in "ababa x").
        pos = at + utf8_step(lowered, at);
        continue;
      }
      column += text::count_scalars(lowered.substr(counted, at - counted));
      counted = at;
      if (!preview) {
        preview.emplace(line);
        map.measure(line, lowered);
      }
      const std::size_t start = map.start(column), end = map.end(column + needle.chars);
      Preview p = preview->at(start);
      hits.push_back(SearchHit{number, static_cast<std::uint32_t>(hits.size()), std::move(p.text), p.start,
                               static_cast<std::uint32_t>(end - start)});
      pos = at + needle.lower.size();
    }
  }
};

bool equal_ascii_ci(const char* text, const std::string& lower) {
  for (std::size_t k = 0; k < lower.size(); ++k)
    if (ascii_lower(text[k]) != lower[k]) return false;
  return true;
}

// First position at or after `from` where the ASCII needle occurs, ignoring
// ASCII case. Places are filtered on the needle's first and last byte
// (either case) before the whole needle is compared: sixteen at a time with
// SSE2, one at a time in the portable loop.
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
  while (i + 16 <= last + 1) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + m - 1));
    __m128i ma = _mm_or_si128(_mm_cmpeq_epi8(a, vf), _mm_cmpeq_epi8(a, vfu));
    __m128i mb = _mm_or_si128(_mm_cmpeq_epi8(b, vl), _mm_cmpeq_epi8(b, vlu));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ma, mb)));
    while (mask) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (equal_ascii_ci(s.data() + i + bit, lower)) return i + bit;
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

// Counts "\n" in [from, to) and returns the count.
std::size_t count_newlines(std::string_view s, std::size_t from, std::size_t to) {
  std::size_t n = 0;
  const char* p = s.data() + from;
  const char* end = s.data() + to;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
    ++n;
    ++p;
  }
  return n;
}

// The line around byte `at` of `s`: [begin, end) without a "\r" before "\n",
// and the position after its line break.
struct LineSpan {
  std::size_t begin, end, next;
};
LineSpan line_around(std::string_view s, std::size_t at) {
  std::size_t begin = at;
  while (begin > 0 && s[begin - 1] != '\n') --begin;
  std::size_t nl = s.find('\n', at);
  std::size_t end = nl == std::string_view::npos ? s.size() : nl;
  std::size_t next = nl == std::string_view::npos ? s.size() : nl + 1;
  if (nl != std::string_view::npos && end > begin && s[end - 1] == '\r') --end;
  return {begin, end, next};
}

// Finds the lines holding candidates in `haystack` (the text itself, or its
// lower-cased form, which has the same lines) and scans each one exactly.
template <typename FindCandidate, typename ScanLine, typename Full>
void scan_candidate_lines(std::string_view haystack, std::string_view text, FindCandidate find, ScanLine scan,
                          Full full) {
  std::size_t pos = 0;               // search position in haystack
  std::size_t counted_to = 0;        // haystack bytes whose newlines are counted
  std::uint32_t line_no = 1;         // number of the line at counted_to
  std::size_t text_pos = 0;          // start of that line in text
  while (!full() && pos < haystack.size()) {
    std::size_t at = find(haystack, pos);
    if (at == std::string_view::npos) return;
    LineSpan hl = line_around(haystack, at);
    std::size_t skipped = count_newlines(haystack, counted_to, hl.begin);
    line_no += static_cast<std::uint32_t>(skipped);
    for (std::size_t k = 0; k < skipped; ++k) text_pos = text.find('\n', text_pos) + 1;
    counted_to = hl.begin;
    LineSpan tl = line_around(text, text_pos);
    scan(line_no, haystack.substr(hl.begin, hl.end - hl.begin), text.substr(tl.begin, tl.end - tl.begin));
    pos = hl.next;
  }
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

Needle::Needle(std::string_view query) : lower(text::to_lower(query)) {
  chars = static_cast<std::uint32_t>(text::count_scalars(lower));
  ascii = is_ascii(lower);
  if (ascii) {
    // Non-ASCII characters that lower-case to ASCII the needle holds (the
    // Kelvin sign to "k"): where one of them occurs, the shortcut is off.
    for (const Lowering& l : lowerings())
      if (!has_ascii(l.ch) && std::any_of(l.alone.begin(), l.alone.end(), [&](char c) {
            return static_cast<unsigned char>(c) < 0x80 && lower.find(c) != std::string::npos;
          }))
        sources.push_back(l.ch);
  } else {
    // A text whose lower case holds the needle holds a character whose lower
    // case holds the needle's first non-ASCII character: that character
    // itself or one that lowers to it.
    std::size_t i = 0;
    while (static_cast<unsigned char>(lower[i]) < 0x80) ++i;
    std::size_t j = i;
    text::decode(lower, j);
    const std::string c = lower.substr(i, j - i);
    sources.push_back(c);
    for (const Lowering& l : lowerings())
      if (l.ch != c && (l.alone.find(c) != std::string::npos || l.after_letter.find(c) != std::string::npos))
        sources.push_back(l.ch);
  }
}

PreviewLine::PreviewLine(std::string_view line) : line_(line), total_(text::count_scalars(line)) {
  std::size_t i = 0;
  while (lead_ < total_) {
    std::size_t next = i;
    if (!text::is_white_space(text::decode(line, next))) break;
    i = next;
    ++lead_;
  }
  std::size_t end = line.size();
  while (trail_ < total_) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    if (!text::is_white_space(text::decode(line, next))) break;
    end = start;
    ++trail_;
  }
}

std::size_t PreviewLine::offset(Cursor& cur, std::size_t k) const {
  if (k < cur.chars) cur = Cursor{};
  while (cur.chars < k && cur.bytes < line_.size()) {
    ++cur.bytes;
    while (cur.bytes < line_.size() && (static_cast<unsigned char>(line_[cur.bytes]) & 0xC0) == 0x80) ++cur.bytes;
    ++cur.chars;
  }
  return cur.bytes;
}

Preview PreviewLine::at(std::size_t column) {
  const std::size_t width = total_ > lead_ + trail_ ? total_ - lead_ - trail_ : 0;
  const std::size_t c = std::min(column > lead_ ? column - lead_ : 0, width);
  std::size_t from = c > kPreviewLead ? c - kPreviewLead : 0;
  if (from + kPreviewChars > width) from = width > kPreviewChars ? width - kPreviewChars : 0;
  const std::size_t to = std::min(from + kPreviewChars, width);
  Preview p;
  p.start = static_cast<std::uint32_t>(c - from);
  if (from > 0) {
    p.text = "\u2026";
    ++p.start;
  }
  if (to > from) {
    std::size_t b = offset(from_, lead_ + from);
    std::size_t e = offset(to_, lead_ + to);
    p.text.append(line_.substr(b, e - b));
  }
  if (to < width) p.text += "\u2026";
  return p;
}

Preview make_preview(std::string_view line, std::size_t column) { return PreviewLine(line).at(column); }

std::vector<SearchHit> search_document(std::string_view text, const Needle& needle, std::size_t limit, bool fast,
                                       bool whole_word) {
  std::vector<SearchHit> hits;
  LineScan ls{needle, limit, hits, whole_word};
  if (needle.lower.empty() || limit == 0) return hits;
  std::string lowered_line;
  auto lower_and_scan = [&](std::uint32_t no, std::string_view, std::string_view line) {
    text::to_lower_into(line, lowered_line);
    ls.run(no, lowered_line, line);
  };
  if (fast && needle.ascii) {
    bool producers = std::any_of(needle.sources.begin(), needle.sources.end(),
                                 [&](const std::string& s) { return text.find(s) != std::string_view::npos; });
    if (!producers) {
      // Without those characters an occurrence in the lower-cased text is an
      // ASCII-case-insensitive occurrence in the text as written.
      scan_candidate_lines(
          text, text, [&](std::string_view s, std::size_t from) { return find_ascii_ci(s, needle.lower, from); },
          lower_and_scan, [&] { return ls.full(); });
      return hits;
    }
  }
  if (fast && !needle.ascii) {
    // An occurrence holds the needle's first non-ASCII character, which came
    // from one of its sources on the same line: only lines holding a source
    // are lower-cased and searched.
    std::vector<std::size_t> next(needle.sources.size(), 0);
    std::vector<bool> known(needle.sources.size(), false);
    auto find_source = [&](std::string_view s, std::size_t from) {
      std::size_t best = std::string_view::npos;
      for (std::size_t k = 0; k < next.size(); ++k) {
        if (!known[k] || (next[k] != std::string_view::npos && next[k] < from)) {
          next[k] = s.find(needle.sources[k], from);
          known[k] = true;
        }
        best = std::min(best, next[k]);
      }
      return best;
    };
    scan_candidate_lines(text, text, find_source, lower_and_scan, [&] { return ls.full(); });
    return hits;
  }
  // Lower-casing never crosses a line break (final sigma looks no further
  // than the letters around it), so the lower-cased text has the same lines
  // as the text, each the lower case of its own.
  std::string lowered = text::to_lower(text);
  scan_candidate_lines(
      lowered, text, [&](std::string_view s, std::size_t from) { return s.find(needle.lower, from); },
      [&](std::uint32_t no, std::string_view low, std::string_view line) { ls.run(no, low, line); },
      [&] { return ls.full(); });
  return hits;
}

std::vector<SearchHit> search_document(std::string_view text, const Pattern& pattern, bool whole_word,
                                       std::size_t limit) {
  std::vector<SearchHit> hits;
  if (limit == 0) return hits;
  // Columns and lengths are those of the text as written: a pattern or a
  // case-sensitive query is matched there, not in a lower-cased copy.
  auto scan_line = [&](std::uint32_t number, std::string_view, std::string_view line) {
    std::optional<PreviewLine> preview;
    std::size_t pos = 0, counted = 0, column = 0;
    while (hits.size() < limit && pos <= line.size()) {
      const std::optional<Found> f = pattern.find_in_line(line, pos);
      if (!f) return;
      // An empty match marks nothing; a match inside a longer word is not
      // a whole word. Either way the next try starts one character on.
      if (f->len == 0 || (whole_word && !word_bounded(line, f->at, f->at + f->len))) {
        if (f->at >= line.size()) return;
        pos = f->at + utf8_step(line, f->at);
        continue;
      }
      column += text::count_scalars(line.substr(counted, f->at - counted));
      counted = f->at;
      if (!preview) preview.emplace(line);
      Preview p = preview->at(column);
      hits.push_back(SearchHit{number, static_cast<std::uint32_t>(hits.size()), std::move(p.text), p.start,
                               static_cast<std::uint32_t>(text::count_scalars(line.substr(f->at, f->len)))});
      pos = f->at + f->len;
    }
  };
  // Every match holds the pattern's literal: a line without it is passed
  // over at the speed of the plain search, and a text without it at once.
  const std::string& lit = pattern.literal();
  const bool filter = !lit.empty() && pattern.literal_trusted(text);
  auto find_literal = [&](std::string_view s, std::size_t from) {
    return pattern.literal_folded() ? find_ascii_ci(s, lit, from) : s.find(lit, from);
  };
  if (filter && find_literal(text, 0) == std::string_view::npos) return hits;
  if (pattern.per_line(text)) {
    text::for_each_line(text, [&](std::size_t no, std::string_view line) {
      scan_line(static_cast<std::uint32_t>(no), line, line);
      return hits.size() < limit;
    });
    return hits;
  }
  scan_candidate_lines(
      text, text,
      [&](std::string_view s, std::size_t from) { return filter ? find_literal(s, from) : pattern.candidate(s, from); },
      scan_line, [&] { return hits.size() >= limit; });
  return hits;
}

const char* search_scan_kind() { return PM_SEARCH_SSE2 ? "sse2" : "portable"; }

std::string_view final_name(std::string_view rel) {
  std::size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

Result<std::vector<SearchResult>> fs_search(const RootRef& root, std::string_view query, bool include_data,
                                            unsigned threads, const std::function<bool()>& superseded,
                                            const SearchOptions& options) {
  std::vector<SearchResult> results;
  if (text::count_scalars(query) < kMinQueryChars) return results;
  const auto given_up = [&] { return superseded && superseded(); };
  if (given_up()) return fail(broker_error::kSuperseded);
  // Case folding without a pattern stays on the plain search's path (whole
  // word only passes over some of its occurrences); the rest match the text
  // as written.
  std::shared_ptr<const Pattern> pattern;
  if (options.match_case || options.regex) {
    auto made = Pattern::make(query, options);
    if (!made) return made.failure();
    pattern = *made;
  }
  const Needle needle(pattern ? std::string_view() : query);
  std::size_t total = 0;
  DocumentVisitor visitor;
  visitor.abandoned = given_up;
  visitor.scan = [&](const DocumentRef&, std::string_view text) -> std::any {
    std::vector<SearchHit> hits = pattern ? search_document(text, *pattern, options.whole_word, kMaxHitsPerDocument)
                                          : search_document(text, needle, kMaxHitsPerDocument, true, options.whole_word);
    if (hits.empty()) return {};
    return hits;
  };
  visitor.merge = [&](const DocumentRef& doc, std::any& found) {
    std::vector<SearchHit> hits = std::move(*std::any_cast<std::vector<SearchHit>>(&found));
    const std::size_t room = kMaxHitsInAll - total;
    bool truncated = hits.size() >= kMaxHitsPerDocument;
    if (hits.size() >= room) {
      hits.resize(room);
      truncated = true;
    }
    total += hits.size();
    SearchResult r;
    r.rel = doc.rel;
    r.name = std::string(final_name(r.rel));
    r.hits = std::move(hits);
    r.truncated = truncated;
    results.push_back(std::move(r));
    // Nothing can be added after the last occurrence in all: stop the walk.
    return total < kMaxHitsInAll;
  };
  document_walk(root, include_data, threads, visitor);
  // The walk stopped where it was: what was found is not the answer.
  if (given_up()) return fail(broker_error::kSuperseded);
  return results;
}

}  // namespace pm
