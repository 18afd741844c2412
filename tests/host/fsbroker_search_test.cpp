#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "base/text.hpp"
#include "commands/broker.hpp"
#include "fsbroker/broker_error.hpp"
#include "fsbroker/search.hpp"
#include "fsbroker_fixture.hpp"

namespace pm {
namespace {

using testing::BrokerFolder;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// "line:start:len:preview" for each hit of one document.
std::vector<std::string> hits_of(std::string_view text, std::string_view query, bool fast = true) {
  std::vector<std::string> out;
  for (const SearchHit& h : search_document(text, Needle(query), kMaxHitsPerDocument, fast))
    out.push_back(std::to_string(h.line) + ":" + std::to_string(h.start) + ":" + std::to_string(h.len) + ":" +
                  h.preview);
  return out;
}

TEST(Search, OccurrencesInOneDocument) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string text, query;
    V expect;
  };
  const std::string k = "\u212A";  // Kelvin sign, lower case "k"
  const Case cases[] = {
      {"any case", "foo FOO fOo", "Foo", {"1:0:3:foo FOO fOo", "1:4:3:foo FOO fOo", "1:8:3:foo FOO fOo"}},
      {"no overlap", "aaa", "aa", {"1:0:2:aaa"}},
      {"trimmed", "   hello world", "world", {"1:6:5:hello world"}},
      {"unicode whitespace trimmed", "\u3000\u00a0hello\u2003", "hello", {"1:0:5:hello"}},
      {"a final line without a break", "one\ntwo", "tw", {"2:0:2:two"}},
      {"no match across lines", "one\ntwo", "e\nt", {}},
      {"line numbers", "ab\nno\r\nab\nab", "ab", {"1:0:2:ab", "3:0:2:ab", "4:0:2:ab"}},
      {"crlf: \\r belongs to no line", "ab \r\nab\r\n", "ab ", {"1:0:3:ab"}},
      {"crlf: no match across it", "ab\r\ncd", "b\r", {}},
      {"bare \\r stays in the line", "ab\rcd", "b\rc", {"1:1:3:ab\rcd"}},
      {"characters, not bytes", "Ünïcode wörld", "WÖRLD", {"1:8:5:Ünïcode wörld"}},
      {"kelvin sign lowers to k", "o" + k + "a ok", "oka", {"1:0:3:o" + k + "a ok"}},
      {"final sigma in the query", "ΟΔΟΣ ΚΑΙ", "ΟΔΟΣ", {"1:0:4:ΟΔΟΣ ΚΑΙ"}},
      {"non-ASCII query, ASCII text", "plain text", "tëxt", {}},
      // İ lowers to "i" and a combining dot: the lower-cased line is longer,
      // and columns and lengths are those of the line as written.
      {"longer lower case before the hit", "İstanbul", "stanbul", {"1:1:7:İstanbul"}},
      {"longer lower case inside the hit", "İstanbul", "İSTANBUL", {"1:0:8:İstanbul"}},
      {"hit starting inside a longer lower case", "İstanbul", "\u0307stan", {"1:0:5:İstanbul"}},
      {"hit ending inside a longer lower case", "xİy", "xi", {"1:0:2:xİy"}},
      {"several before each hit", "İİ ab İ ab", "ab", {"1:3:2:İİ ab İ ab", "1:8:2:İİ ab İ ab"}},
      {"only the line that holds one is mapped", "İ ab\nİ\nab İ", "ab", {"1:2:2:İ ab", "3:0:2:ab İ"}},
      {"preview window of a long line", repeat("İ", 100) + " needle", "needle",
       {"1:101:6:" + repeat("İ", 100) + " needle"}},
      {"window cut at the mapped column", repeat("İ", 300) + " needle", "needle",
       {"1:155:6:\u2026" + repeat("İ", 153) + " needle"}},  // from 147 of 307
      // Four bytes and two UTF-16 units each, one scalar value each.
      {"astral characters before the hit", "😀😀 ab 😀 ab", "AB", {"1:3:2:😀😀 ab 😀 ab", "1:8:2:😀😀 ab 😀 ab"}},
      {"astral character inside the hit", "a😀b a😀b", "😀B", {"1:1:2:a😀b a😀b", "1:5:2:a😀b a😀b"}},
      {"window of a long line of astral characters", repeat("😀", 300) + " needle", "needle",
       {"1:155:6:\u2026" + repeat("😀", 153) + " needle"}},  // from 147 of 307
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hits_of(c.text, c.query), c.expect) << c.what;
    EXPECT_EQ(hits_of(c.text, c.query, false), c.expect) << c.what << " (plain way)";
  }
}

TEST(Search, PreviewWindow) {
  std::string line;
  for (int i = 0; i < 400; ++i) line += static_cast<char>('a' + i % 26);
  Preview p = make_preview("  " + line + " ", 302);  // column 300 of the trimmed line
  EXPECT_EQ(p.text, "\u2026" + line.substr(220, 160) + "\u2026");
  EXPECT_EQ(p.start, 81u);
  struct Case {
    std::size_t width, column;
    std::size_t from, to, start;  // window in the trimmed line
  };
  const Case cases[] = {
      {400, 10, 0, 160, 10},  {400, 80, 0, 160, 80},   {400, 81, 1, 161, 81},
      {400, 399, 240, 400, 160}, {400, 500, 240, 400, 161}, {100, 90, 0, 100, 90},
  };
  for (const Case& c : cases) {
    std::string l = line.substr(0, c.width);
    Preview q = make_preview(l, c.column);
    std::string expect = (c.from > 0 ? "\u2026" : "") + l.substr(c.from, c.to - c.from) + (c.to < c.width ? "\u2026" : "");
    EXPECT_EQ(q.text, expect) << c.width << "/" << c.column;
    EXPECT_EQ(q.start, c.start) << c.width << "/" << c.column;
  }
  EXPECT_EQ(make_preview("   ", 1).text, "");
  // One line measured once serves its occurrences in any order.
  const std::string wide = " " + line + "ü" + line + " ";
  PreviewLine once(wide);
  for (std::size_t column : {5, 90, 300, 401, 402, 650, 120, 801, 0}) {
    Preview a = once.at(column), b = make_preview(wide, column);
    EXPECT_EQ(a.text, b.text) << column;
    EXPECT_EQ(a.start, b.start) << column;
  }
}

// How a hit is placed, written out the long way as the reference: lower-case
// each line, find the occurrences in it, and take the column and length as
// written by lower-casing ever longer beginnings of the line as written.
std::vector<std::string> by_the_rule(std::string_view text, std::string_view query) {
  std::vector<std::string> out;
  const std::string needle = text::to_lower(query);
  const std::size_t needle_chars = text::count_scalars(needle);
  text::for_each_line(text, [&](std::size_t number, std::string_view line) {
    const std::string lowered = text::to_lower(line);
    std::vector<std::size_t> lowered_chars;  // of the first k characters as written
    for (std::size_t at = lowered.find(needle); at != std::string::npos && out.size() < kMaxHitsPerDocument;
         at = lowered.find(needle, at + needle.size())) {
      if (lowered_chars.empty())
        for (std::size_t k = 0; k <= text::count_scalars(line); ++k)
          lowered_chars.push_back(text::count_scalars(text::to_lower(text::first_scalars(line, k))));
      const std::size_t column = text::count_scalars(std::string_view(lowered).substr(0, at));
      std::size_t start = 0, end = 0;
      while (start + 1 < lowered_chars.size() && lowered_chars[start + 1] <= column) ++start;
      while (lowered_chars[end] < column + needle_chars) ++end;
      const Preview p = make_preview(line, start);
      out.push_back(std::to_string(number) + ":" + std::to_string(p.start) + ":" + std::to_string(end - start) + ":" +
                    p.text);
    }
    return true;
  });
  return out;
}

// The ASCII shortcut, the non-ASCII line filter and the plain
// lower-case-every-line way all give the rule's answer on texts full of
// characters whose lower case is special (longer, shorter in bytes, ASCII
// from non-ASCII, context-dependent). The shortcut's scan is the one this
// build uses (search_scan_kind); the test command builds it once with the
// portable scan forced.
TEST(Search, FastPathsAgreeWithTheRule) {
  const std::vector<std::string> pieces = {"a", "K", "k", "\u212A", "İ", "i", "\u0307", "Σ", "σ", "ς", " ",
                                           "\n", "\r\n", "é", "É", "ß", "ẞ", "x", "ka", "日本", "\t", "ǅ", "Ο", "ΣΑ",
                                           "İstanbul ", "lorem ipsum dolor KA sit "};
  const std::vector<std::string> queries = {"ka", "ik", "i\u0307", "ki", "aK", "σ ", "ς", "ss", "ß", " k", "xk",
                                            "k\n", "日本k", "ος", "σα", "\u0307 ", "éé", "ßs", "xΣ",
                                            "stanbul", "\u0307s", "İs", "xi", "or k", "sit lorem"};
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // Every other text lacks the two characters that lower to ASCII letters,
    // so that the shortcut runs on it.
    for (int n = 0; n < 60; ++n) {
      const std::string& piece = pieces[rng() % pieces.size()];
      if (round % 2 == 0 || (piece.find("\u212A") == std::string::npos && piece.find("İ") == std::string::npos))
        text += piece;
    }
    for (const std::string& q : queries) {
      const auto expect = by_the_rule(text, q);
      ASSERT_EQ(hits_of(text, q, true), expect) << q << " in " << text;
      ASSERT_EQ(hits_of(text, q, false), expect) << q << " in " << text;
    }
  }
}

// The build's choice of scan is the one it asked for.
TEST(Search, ScanKindIsTheOneTheBuildChose) {
#if defined(PM_PORTABLE_SEARCH) || !defined(__SSE2__)
  EXPECT_STREQ(search_scan_kind(), "portable");
#else
  EXPECT_STREQ(search_scan_kind(), "sse2");
#endif
  RecordProperty("scan", search_scan_kind());
}

TEST(Search, FolderWalkAndLimits) {
  BrokerFolder dir;
  dir.write("a.md", "needle in a");
  dir.write("z.md", "needle in z");
  dir.write("sub/b.md", "NEEDLE in b");
  dir.write("config.yaml", "needle: data");
  dir.write("latin1.md", "needle caf\xE9");
  dir.write("big.md", "needle\n" + std::string(6 * 1024 * 1024, 'x'));
  dir.write(".hidden/h.md", "needle");
  dir.write("bad\xff/c.md", "needle in a folder whose name is not UTF-8");
  dir.fifo("pipe.md");
  for (unsigned threads : {1u, 3u}) {
    auto r = fs_search(dir.root(), "needle", false, threads);
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> rels;
    for (auto& x : *r) rels.push_back(x.rel + (x.truncated ? "!" : ""));
    // The folder whose name is not UTF-8 is left out, as the tree leaves it.
    EXPECT_EQ(rels, (std::vector<std::string>{"sub/b.md", "a.md", "z.md"})) << threads;
    auto d = fs_search(dir.root(), "needle", true, threads);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->size(), 4u);
    EXPECT_EQ((*d)[2].rel, "config.yaml");
    EXPECT_EQ((*d)[0].name, "b.md");
  }
  EXPECT_TRUE(fs_search(dir.root(), "n", false, 1)->empty());
  EXPECT_TRUE(fs_search(dir.root(), "é", false, 1)->empty());
  EXPECT_EQ(fs_search(dir.root(), "in", false, 1)->size(), 3u);
  // The two-character minimum counts characters: one astral character (four
  // bytes, two UTF-16 units) is one.
  BrokerFolder faces;
  faces.write("f.md", "a \U0001F600\U0001F600 b");
  EXPECT_TRUE(fs_search(faces.root(), "\U0001F600", false, 1)->empty());
  EXPECT_EQ(fs_search(faces.root(), "\U0001F600\U0001F600", false, 1)->size(), 1u);
}

TEST(Search, OccurrenceLimits) {
  BrokerFolder dir;
  dir.write("a200.md", repeat("x ab\n", 200));
  dir.write("b201.md", repeat("ab ", 201));
  auto r = fs_search(dir.root(), "ab", false, 1);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].hits.size(), 200u);
  EXPECT_TRUE((*r)[0].truncated);
  EXPECT_EQ((*r)[0].hits.back().line, 200u);
  EXPECT_EQ((*r)[0].hits.back().ordinal, 199u);
  EXPECT_EQ((*r)[1].hits.size(), 200u);
  EXPECT_TRUE((*r)[1].truncated);
  EXPECT_EQ((*r)[1].hits[199].start, 156u);  // the window stops at the line's end
  BrokerFolder some;
  some.write("one.md", "ab once");
  EXPECT_FALSE((*fs_search(some.root(), "ab", false, 1))[0].truncated);

  // 13 documents of 150 give 1950; the 14th holds the 2000th occurrence at
  // its 50th hit, and nothing after it is listed.
  BrokerFolder many;
  for (int i = 0; i < 20; ++i) many.write("d" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".md", repeat("ab\n", 150));
  for (unsigned threads : {1u, 2u, 5u}) {
    auto all = fs_search(many.root(), "ab", false, threads);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 14u) << threads;
    std::size_t total = 0;
    for (std::size_t i = 0; i < all->size(); ++i) {
      total += (*all)[i].hits.size();
      EXPECT_EQ((*all)[i].truncated, i == 13) << i;
    }
    EXPECT_EQ(total, 2000u);
    EXPECT_EQ(all->back().rel, "d13.md");
    EXPECT_EQ(all->back().hits.size(), 50u);
  }
}

// A search told that it was superseded stops where it is and says so
// instead of answering what it had found so far; one that never is answers
// exactly as without the question.
TEST(Search, SupersededWhileListingOrReading) {
  BrokerFolder dir;
  for (int i = 0; i < 120; ++i) dir.write("f" + std::to_string(i % 6) + "/n" + std::to_string(i) + ".md", "ab\n");
  for (unsigned threads : {1u, 3u}) {
    for (int after : {0, 1, 30}) {
      std::atomic<int> asked{0};
      auto r = fs_search(dir.root(), "ab", false, threads, [&] { return asked++ >= after; });
      ASSERT_FALSE(r) << threads << " " << after;
      EXPECT_EQ(r.error(), broker_error::kSuperseded);
    }
    auto whole = fs_search(dir.root(), "ab", false, threads, [] { return false; });
    ASSERT_TRUE(whole);
    EXPECT_EQ(search_json(*whole), search_json(fs_search(dir.root(), "ab", false, threads).value()));
    EXPECT_EQ(whole->size(), 120u);
  }
  // A short query still answers nothing, superseded or not.
  EXPECT_TRUE(fs_search(dir.root(), "a", false, 1, [] { return true; })->empty());
}

}  // namespace
}  // namespace pm
