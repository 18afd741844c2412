#include "search.hpp"

// Searching one document: the lines that may hold an occurrence are found
// quickly (the ASCII scan, or the characters an occurrence must come from),
// and only those are lower-cased and searched exactly.

#include <algorithm>
#include <cstring>
#include <optional>

#include "ascii_scan.hpp"
#include "base/text.hpp"
#include "case_tables.hpp"

namespace pm {

namespace {

bool has_ascii(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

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
    const text::LineSpan hl = text::line_around(haystack, at);
    std::size_t skipped = count_newlines(haystack, counted_to, hl.begin);
    line_no += static_cast<std::uint32_t>(skipped);
    for (std::size_t k = 0; k < skipped; ++k) text_pos = text.find('\n', text_pos) + 1;
    counted_to = hl.begin;
    const text::LineSpan tl = text::line_around(text, text_pos);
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

}  // namespace pm
