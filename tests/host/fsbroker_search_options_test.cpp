/*
 * Holds the search options (match case, whole word, regex) to exact results at three levels: one
 * document, a folder on disk and a list of page texts. Rows for one document go through hits_with,
 * which picks between the Needle scan and a compiled Pattern and flattens each hit to a string. A
 * random comparison then checks that both ways agree on whole words. Places count characters of
 * the preview for document hits, but UTF-16 units of the whole text for page texts.
 */
#include <gtest/gtest.h>

#include <random>

#include "fsbroker/search.hpp"
#include "fsbroker/search_options.hpp"
#include "fsbroker_fixture.hpp"

namespace pm {
namespace {

using testing::BrokerFolder;
using V = std::vector<std::string>;

// "line:start:len:preview" for each hit of one document, by the path the
// folder search takes for these options.
V hits_with(std::string_view text, std::string_view query, SearchOptions o) {
  std::vector<SearchHit> hits;
  // Whole word alone stays on the Needle scan, which ignores case; match case and regex need a
  // compiled pattern.
  if (o.match_case || o.regex) {
    auto p = Pattern::make(query, o);
    // The error becomes the only entry, so a table row expects a refused pattern the same way as
    // it expects hits.
    if (!p) return {p.error()};
    hits = search_document(text, **p, o.whole_word, kMaxHitsPerDocument);
  } else {
    hits = search_document(text, Needle(query), kMaxHitsPerDocument, true, o.whole_word);
  }
  V out;
  for (const SearchHit& h : hits)
    out.push_back(std::to_string(h.line) + ":" + std::to_string(h.start) + ":" + std::to_string(h.len) + ":" +
                  h.preview);
  return out;
}

// The flags stand in the order match case, whole word, regex.
constexpr SearchOptions kCase{true, false, false};
constexpr SearchOptions kWord{false, true, false};
constexpr SearchOptions kCaseWord{true, true, false};
constexpr SearchOptions kRegex{false, false, true};
constexpr SearchOptions kRegexCase{true, false, true};
constexpr SearchOptions kRegexWord{false, true, true};

TEST(SearchOptions, Matching) {
  struct Case {
    const char* what;
    std::string text, query;
    SearchOptions options;
    V expect;
  };
  // Columns count characters, not bytes: in "ĀĀ ab AB" the hit is at 6, though each Ā takes two
  // bytes. For whole word both neighbours matter: in "cat concat cat_x cat." the places in
  // "concat" and "cat_x" touch a letter or an underscore and drop out, which leaves 0 and 17. An
  // empty match gives no hit but does not end the line: "a*" on "xax" matches nothing at 0 and
  // still reports the "a" at 1.
  const Case cases[] = {
      {"match case", "Foo foo FOO", "Foo", kCase, {"1:0:3:Foo foo FOO"}},
      {"match case, non-ASCII", "Straße STRASSE straße", "Straße", kCase, {"1:0:6:Straße STRASSE straße"}},
      {"match case counts characters", "ĀĀ ab AB", "AB", kCase, {"1:6:2:ĀĀ ab AB"}},
      {"whole word", "cat concat cat_x cat.", "cat", kWord, {"1:0:3:cat concat cat_x cat.", "1:17:3:cat concat cat_x cat."}},
      {"whole word ignores case", "CAT cats Cat", "cat", kWord, {"1:0:3:CAT cats Cat", "1:9:3:CAT cats Cat"}},
      {"whole word retries inside a rejected place", "ababa aba", "aba", kWord, {"1:6:3:ababa aba"}},
      {"whole word, digits are word characters", "v2 2v 2", "2", kCaseWord, {"1:6:1:v2 2v 2"}},
      {"whole word, Cyrillic", "кот котик кот.", "кот", kWord, {"1:0:3:кот котик кот.", "1:10:3:кот котик кот."}},
      {"whole word, Cyrillic in any case", "КОТ котик", "кот", kWord, {"1:0:3:КОТ котик"}},
      {"whole word, Cyrillic, match case", "Кот кот", "кот", kCaseWord, {"1:4:3:Кот кот"}},
      {"whole word, Greek", "λόγος αλόγος λόγος,", "λόγος", kWord, {"1:0:5:λόγος αλόγος λόγος,", "1:13:5:λόγος αλόγος λόγος,"}},
      {"whole word, a combining mark belongs to the word", "cafe\u0301 cafe", "cafe", kWord, {"1:6:4:cafe\u0301 cafe"}},
      {"whole word, CJK between punctuation", "中文，我爱中文", "中文", kWord, {"1:0:2:中文，我爱中文"}},
      {"regex", "a1 b22 c333", "\\d+", kRegex, {"1:1:1:a1 b22 c333", "1:4:2:a1 b22 c333", "1:8:3:a1 b22 c333"}},
      {"regex ignores case", "Foo fOO", "fo+", kRegex, {"1:0:3:Foo fOO", "1:4:3:Foo fOO"}},
      {"regex, match case", "Foo fOO foo", "fo+", kRegexCase, {"1:8:3:Foo fOO foo"}},
      {"regex, ^ is each line's start", "ab\nab ab", "^ab", kRegex, {"1:0:2:ab", "2:0:2:ab ab"}},
      {"regex, $ before \\r\\n", "ab\r\nxab\r\nabx", "ab$", kRegex, {"1:0:2:ab", "2:1:2:xab"}},
      {"regex, \\A and \\z are the line's ends", "ab\nab", "\\Aab\\z", kRegex, {"1:0:2:ab", "2:0:2:ab"}},
      {"regex, never across lines", "ab\ncd", "b\\sc", kRegex, {}},
      {"regex, empty matches are passed over", "xax", "a*", kRegex, {"1:1:1:xax"}},
      {"regex, Unicode classes", "Ωμέγα 42", "\\pL+", kRegex, {"1:0:5:Ωμέγα 42"}},
      {"regex, whole word", "cats cat", "ca\\w", kRegexWord, {"1:5:3:cats cat"}},
      {"regex, whole word in Cyrillic", "дом домик", "до\\pL", kRegexWord, {"1:0:3:дом домик"}},
      {"regex special characters as text when off", "a.b axb", "a.b", kCase, {"1:0:3:a.b axb"}},
      // A pattern's leading letters pass over lines without them; what RE2
      // matches stays matched.
      {"regex literal: RE2 folds k to the Kelvin sign", "\u212Aab", "kab", kRegex, {"1:0:3:\u212Aab"}},
      {"regex literal: an optional last letter", "kaze x", "kazen?", kRegex, {"1:0:4:kaze x"}},
      {"regex literal: a repeated last letter", "kazennn", "kazen{2}", kRegex, {"1:0:6:kazennn"}},
      {"regex literal: none with an alternative", "xx cd", "ab|cd", kRegex, {"1:3:2:xx cd"}},
      {"regex literal: after ^, on a later line", "x\nabc", "^abc", kRegex, {"2:0:3:abc"}},
      {"regex literal, match case", "Abc\nabcc", "abc+", kRegexCase, {"2:0:4:abcc"}},
      {"regex literal inside", "kawy\nxkawy", "\\w+kawy", kRegex, {"2:0:5:xkawy"}},
      {"regex literal after a group", "ab\ncd", "(ab)?cd", kRegex, {"2:0:2:cd"}},
      {"regex: a group's letters are not required", "x\nxy", "x(yz)?", kRegex, {"1:0:1:x", "2:0:1:xy"}},
      {"regex: a class is no literal", "b]c\nacd", "[]a]cd", kRegex, {"2:0:3:acd"}},
      {"regex: a named class is no literal", "ab\nxb", "[[:alpha:]]b", kRegex, {"1:0:2:ab", "2:0:2:xb"}},
      {"regex: escapes end a run", "a.b\naxb", "a\\.b", kRegex, {"1:0:3:a.b"}},
      {"regex: \\p{...} is no literal", "Ωab\nab", "\\p{Greek}ab", kRegex, {"1:0:3:Ωab"}},
      {"regex: flags later in the pattern", "xABC\nxabc", "x(?i)abc", kRegexCase, {"1:0:4:xABC", "2:0:4:xabc"}},
      {"invalid pattern", "x", "(a", kRegex, {"invalid_pattern: missing ): (a"}},
      {"invalid repetition", "x", "a**", kRegex, {"invalid_pattern: bad repetition operator: **"}},
  };
  for (const Case& c : cases) EXPECT_EQ(hits_with(c.text, c.query, c.options), c.expect) << c.what;
}

// Whole word over the plain search's case folding against the same search
// as an RE2 pattern of the quoted query, on ASCII texts, where RE2's simple
// case folding and full lower-casing agree.
TEST(SearchOptions, WholeWordAgreesWithQuotedPattern) {
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 rng(37);
  // The four letters must come first: the query draws from the first four places only, while the
  // text draws from all, so word boundaries and line breaks fall around the query's letters but
  // never inside the query.
  const std::string alphabet = "abAB _.\n";
  for (int round = 0; round < 400; ++round) {
    std::string text, query;
    for (int i = 0; i < 60; ++i) text += alphabet[rng() % alphabet.size()];
    // The bound is drawn anew on each pass, but it is 2 or 3 every time, so the query ends up two
    // or three letters long.
    for (int i = 0; i < 2 + static_cast<int>(rng() % 2); ++i) query += alphabet[rng() % 4];
    // With regex off, Pattern::make takes the query as plain text; case is ignored here as in the
    // Needle scan.
    auto quoted = Pattern::make(query, SearchOptions{false, true, false});
    ASSERT_TRUE(quoted);
    const auto a = search_document(text, Needle(query), kMaxHitsPerDocument, true, true);
    const auto b = search_document(text, **quoted, true, kMaxHitsPerDocument);
    // Must stop the test on a mismatch, since the loop below indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size()) << text << " / " << query;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].line, b[i].line);
      EXPECT_EQ(a[i].start, b[i].start);
      EXPECT_EQ(a[i].len, b[i].len);
    }
  }
}

TEST(SearchOptions, FolderSearchWithPatterns) {
  BrokerFolder dir;
  dir.write("a.md", "Needle one\nneedle two");
  dir.write("sub/b.md", "NEEDLES");
  // A pattern that takes a backtracking engine exponential time on this
  // line: RE2 answers in time linear in the line.
  dir.write("c.md", std::string(100000, 'a') + "b\n" + std::string(50000, 'x'));
  const SearchOptions regex{false, false, true};
  // The pattern ignores case and is tried on each line, so a.md gives two hits. "NEEDLES" in
  // sub/b.md is refused by \b, because an S follows the word.
  auto r = fs_search(dir.root(), "^needle\\b", false, 2, nullptr, regex);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].rel, "a.md");
  EXPECT_EQ((*r)[0].hits.size(), 2u);
  // Matching case leaves only the second line of a.md.
  auto cased = fs_search(dir.root(), "needle", false, 2, nullptr, SearchOptions{true, false, false});
  ASSERT_TRUE(cased);
  ASSERT_EQ(cased->size(), 1u);
  EXPECT_EQ((*cased)[0].hits.size(), 1u);
  EXPECT_EQ((*cased)[0].hits[0].line, 2u);
  // None of the three can match in this folder: the run of a's ends in "b" before the line does,
  // and no file holds a "y" or a "c". The engine therefore has to rule out every start in the long
  // lines before it can answer with nothing.
  for (const char* catastrophic : {"(a+)+$", "(x+x+)+y", "(a|aa)+c"}) {
    auto slow = fs_search(dir.root(), catastrophic, false, 2, nullptr, regex);
    ASSERT_TRUE(slow) << catastrophic;
    EXPECT_TRUE(slow->empty()) << catastrophic;
  }
  // The plain search's caps hold for patterns too.
  dir.write("many.md", std::string(300, 'z') + "\n");
  // The two-character minimum applies to the query as typed. "z" is refused, while "z{1}", which
  // matches the same single letter, is four characters long and runs.
  auto capped = fs_search(dir.root(), "z", false, 1, nullptr, regex);
  ASSERT_TRUE(capped);
  EXPECT_TRUE(capped->empty()) << "one character is still too short";
  capped = fs_search(dir.root(), "z{1}", false, 1, nullptr, regex);
  ASSERT_TRUE(capped);
  ASSERT_EQ(capped->size(), 1u);
  // The line holds 300 matches, more than the cap, so the list is cut there and marked truncated.
  EXPECT_EQ((*capped)[0].hits.size(), kMaxHitsPerDocument);
  EXPECT_TRUE((*capped)[0].truncated);
  // A pattern that does not compile fails the whole search with its message, so it cannot be
  // mistaken for a search without hits.
  auto bad = fs_search(dir.root(), "[a-", false, 1, nullptr, regex);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid_pattern: missing ]: [a-");
}

TEST(SearchOptions, FindInPageTexts) {
  const SearchOptions none{};
  // UTF-16 units: the face before "ab" is two of them.
  auto r = find_in_texts("ab", none, {"\U0001F600 ab AB", "x\nab", "none", "a\nb"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (std::vector<Spans>{{3, 5, 6, 8}, {2, 4}, {}, {}}));
  // Match case drops "ab" and whole word drops the "AB" in "ABC", which leaves 3 to 5.
  auto cased = find_in_texts("AB", SearchOptions{true, true, true}, {"ab AB ABC"});
  ASSERT_TRUE(cased);
  EXPECT_EQ(*cased, (std::vector<Spans>{{3, 5}}));
  auto slow = find_in_texts("(a+)+$", none, {std::string(100000, 'a') + "b"});
  ASSERT_TRUE(slow);
  EXPECT_EQ(*slow, (std::vector<Spans>{{}}));
  // An unclosed group is refused under these options too, as the query is compiled as a pattern.
  auto bad = find_in_texts("(?<name", none, {"x"});
  ASSERT_FALSE(bad);
  // Only the prefix is compared, so the rest of the message may change its wording.
  EXPECT_EQ(bad.error().rfind("invalid_pattern: ", 0), 0u);
}

}  // namespace
}  // namespace pm
