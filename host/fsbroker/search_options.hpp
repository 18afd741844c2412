#pragma once
// The search options beside a query: match case, whole word, regular
// expression. With all three off the search is the plain one, which ignores
// case and looks for the text as typed. Patterns run on RE2, whose time is
// linear in the text searched, whatever the pattern.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

#include "base/result.hpp"

namespace re2 {
class RE2;
}

namespace pm {

struct SearchOptions {
  bool match_case = false;
  bool whole_word = false;
  bool regex = false;
  bool plain() const { return !match_case && !whole_word && !regex; }
};

// A letter, mark, digit or connector ("_") of any script: the characters a
// word is made of.
bool is_word_char(char32_t c);

// True when the bytes [at, end) of `s` are not part of a longer word: the
// character before `at` and the one at `end` are no word characters.
bool word_bounded(std::string_view s, std::size_t at, std::size_t end);

// Byte length of the UTF-8 sequence starting at s[i] (1 for a stray byte).
std::size_t utf8_step(std::string_view s, std::size_t i);

struct Found {
  std::size_t at = 0, len = 0;  // bytes
};

// What the options look for when they are not all off, in text as written:
// the query itself when case matters, or the query as a pattern. Whole word
// is left to the caller (word_bounded), since a rejected place is retried
// one character further.
class Pattern {
 public:
  // Fails with "invalid_pattern: " and RE2's own description of the fault.
  static Result<std::shared_ptr<const Pattern>> make(std::string_view query, const SearchOptions& options);
  ~Pattern();

  // The first occurrence in `line` (one line, without its line break) at or
  // after byte `from`; empty matches count, the caller steps over them.
  std::optional<Found> find_in_line(std::string_view line, std::size_t from) const;

  // A byte at or after `from` in a whole text such that, when some line of
  // the text holds an occurrence, the first such line holds this byte or
  // comes after it and no line before it holds one; npos when no line holds
  // one. A quick way past the lines that cannot match.
  std::size_t candidate(std::string_view text, std::size_t from) const;

  // Searches whole texts line by line only (the quick way would miss some).
  bool per_line(std::string_view text) const;

  // A piece of ASCII text that every match of the pattern holds (ignoring
  // ASCII case unless case matters), found quicker than the pattern is run:
  // empty when the pattern has none that is easy to see. Ignoring case, RE2
  // also matches "k" and "s" by the Kelvin sign and the long s: a text with
  // either is not filtered by it (`literal_trusted`).
  const std::string& literal() const { return required_; }
  bool literal_folded() const { return folded_; }  // lower-cased, to be found ignoring ASCII case
  bool literal_trusted(std::string_view text) const;

 private:
  Pattern() = default;
  std::string literal_;            // case-sensitive text, when not a pattern
  std::unique_ptr<re2::RE2> line_;  // the pattern, for one line
  std::unique_ptr<re2::RE2> text_;  // the pattern in multi-line mode, for candidates
  bool anchors_ = false;           // uses \A or \z, which mean the line's ends
  bool ends_ = false;              // uses "$", which "\r\n" hides in multi-line mode
  std::string required_;           // see literal(); lower-cased unless case matters
  bool folded_ = false;
  bool fold_ks_ = false;           // ignoring case, and `required_` holds "k" or "s"
};

// The occurrences of a pattern in each of `texts` (the pieces of text of a
// rendered page), as [start, end) pairs counted in UTF-16 units, the page's
// own measure. Matches never cross a line break; empty ones are left out.
using Spans = std::vector<std::uint32_t>;  // start, end, start, end, ...
Result<std::vector<Spans>> find_in_texts(std::string_view pattern, const SearchOptions& options,
                                         const std::vector<std::string>& texts);

}  // namespace pm
