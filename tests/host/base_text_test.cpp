/*
 * Checks line splitting and shortening on text with mixed line endings and multi-byte characters.
 * The line tests look at the same rules from two sides: finding the line around a byte, and
 * visiting the lines in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.hpp"

namespace pm {
namespace {

TEST(TextLines, EveryByteBelongsToItsLine) {
  // The pieces take 5, 4, 1 and 5 bytes, so the next lines begin at 5, 9, 10 and 15. The final
  // "\r" has no "\n" after it and stays in the line's text.
  const std::string s = "one\r\ntwo\n\nlast\r";
  // For each byte: the line it is in, and where the next line begins.
  const std::vector<std::pair<std::string, std::size_t>> want_at = {
      {"one", 5}, {"one", 5}, {"one", 5}, {"one", 5}, {"one", 5},  // "one\r\n"
      {"two", 9}, {"two", 9}, {"two", 9}, {"two", 9},              // "two\n"
      {"", 10},                                                    // "\n"
      {"last\r", 15}, {"last\r", 15}, {"last\r", 15}, {"last\r", 15}, {"last\r", 15},
  };
  ASSERT_EQ(want_at.size(), s.size());
  for (std::size_t at = 0; at < s.size(); ++at) {
    const text::LineSpan line = text::line_around(s, at);
    EXPECT_EQ(s.substr(line.begin, line.end - line.begin), want_at[at].first) << at;
    EXPECT_EQ(line.next, want_at[at].second) << at;
    EXPECT_EQ(line.begin, text::line_start(s, at)) << at;
  }
  EXPECT_EQ(text::line_around("\r\n", 1).end, 0u) << "a line of \"\\r\\n\" alone is empty";
}

TEST(TextLines, EachLineIsNumberedAndAnEmptyLastPieceIsNone) {
  struct Case {
    std::string in;
    std::vector<std::string> lines;
  };
  // Only the "\r" directly before "\n" belongs to the line ending, so "\r\r\n" keeps one. A
  // closing "\n" starts no further line, yet "\n" alone is one empty line.
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\r\r\n", {"\r"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    text::for_each_line(c.in, [&](std::size_t number, std::string_view line) {
      EXPECT_EQ(number, got.size() + 1);
      got.emplace_back(line);
      return true;
    });
    EXPECT_EQ(got, c.lines) << c.in;
  }
  std::size_t seen = 0;
  // The first call returns true (1 < 2), the second false, so "c" is not visited.
  text::for_each_line("a\nb\nc", [&](std::size_t, std::string_view) { return ++seen < 2; });
  EXPECT_EQ(seen, 2u) << "stops when asked";
}

TEST(Text, ShortenedCountsCharactersNotBytes) {
  struct Case {
    std::string in;
    std::size_t n;
    std::string want;
  };
  // The ellipsis appears only when something was cut, and comes on top of the n characters kept.
  // The literal before "b" is split because a hex escape would otherwise take the b as another
  // digit.
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\u2026"},
      {"", 0, ""},
      {"x", 0, "\u2026"},
      {"\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9\u2026"},
      {"a\xF0\x9F\x98\x80" "b", 2, "a\xF0\x9F\x98\x80\u2026"},
      {"\u00e9\u00e9", 2, "\u00e9\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::shortened(c.in, c.n), c.want) << c.in << " " << c.n;
}

}  // namespace
}  // namespace pm
