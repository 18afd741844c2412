/*
 * Checks how links to one target document are found, first in a single text and then over a folder
 * on disk. backlinks_in parses one document against a BacklinkTarget, and its tables pin which
 * spellings count. fs_backlinks walks a temporary BrokerFolder and must report the same counts,
 * adding names and trimmed preview lines. The last table runs both on the same text, so the walk
 * cannot drift from the parser.
 */
#include <gtest/gtest.h>

#include "fsbroker/backlinks.hpp"
#include "fsbroker_fixture.hpp"

namespace pm {
namespace {

using testing::BrokerFolder;

// An empty result from backlinks_in becomes 0, so the table below cannot tell "no result" from a
// count of zero.
std::uint32_t count_in(std::string_view doc, std::string_view text) {
  auto b = backlinks_in(doc, text, BacklinkTarget("guide/Setup.md"));
  return b ? b->count : 0;
}

TEST(Backlinks, TargetKeys) {
  // A backslash in the target's own path is turned into a slash, unlike one inside a link, which
  // makes that link not count.
  BacklinkTarget t("guide\\Setup.md");
  EXPECT_EQ(t.path, "guide/setup.md");
  EXPECT_EQ(t.stem_path, "guide/setup");
  EXPECT_EQ(t.stem, "setup");
  EXPECT_EQ(BacklinkTarget("Ünï.markdown").stem, "ünï");
}

TEST(Backlinks, WhatCountsForGuideSetup) {
  struct Case {
    const char* doc;
    std::string text;
    std::uint32_t count;
  };
  // A parenthesised link is resolved from the linking document's folder and needs the .md ending,
  // so setup.md matches from guide/intro.md but not from index.md. A bare [[setup]] matches by
  // stem from any folder. In the fence rows either marker closes the other: after ``` the first
  // [[setup]] is skipped, ~~~ ends the block, and the next one gives 1. Inline code hides nothing,
  // hence the 3. The target's links to itself give 0 in any letter case.
  const Case cases[] = {
      {"guide/intro.md", "see [setup](setup.md)", 1},
      {"guide/intro.md", "[x](./Setup.md#install)", 1},
      {"guide/intro.md", "[x](../guide/setup.md)", 1},
      {"guide/intro.md", "[x](/setup.md)", 1},  // relative to the linking folder
      {"guide/intro.md", "[x](setup.md \"title\")", 1},
      {"index.md", "[x](guide/setup.md)", 1},
      {"index.md", "[x](setup.md)", 0},
      {"index.md", "[[setup]]", 1},
      {"index.md", "[[Setup|the setup page]]", 1},
      {"index.md", "[[guide/setup#step-2]]", 1},
      {"index.md", "[[setup.md]]", 1},
      {"index.md", "[[ SETUP.markdown ]]", 1},
      {"other/deep/x.md", "[[setup]]", 1},
      {"index.md", "![[setup]] and ![[guide/setup#Step 2]]", 2},  // embeds are links
      {"index.md", "[x](file://guide/setup.md)", 0},
      {"index.md", "[x](guide/set%75p.md)", 0},
      {"index.md", "[x](<guide/setup.md>)", 0},
      {"index.md", "[x]: guide/setup.md", 0},
      {"index.md", "<a href=\"guide/setup.md\">x</a>", 0},
      {"index.md", "[[../guide/setup]]", 0},
      {"index.md", "[[guide\\setup]]", 0},
      {"index.md", "[x](guide/setup)", 0},
      {"index.md", "[x](guide/setup.markdown)", 0},
      {"index.md", "[[setup]] and [x](guide/setup.md) and `[[setup]]`", 3},
      {"index.md", "[[setup", 0},
      {"index.md", "[]() [x]( guide/setup.md)", 0},
      {"index.md", "```\n[[setup]]\n~~~\n[[setup]]", 1},
      {"index.md", "    ```js\n[[setup]]\n```\n", 0},
      {"index.md", "\u3000~~~\n[[setup]]", 0},
      {"index.md", "a ``` b\n[[setup]]", 1},
      {"index.md", "``` [[setup]]\n[[setup]]\n~~~ ]\n[[setup]]", 1},
      {"index.md", "[[setup]]\r\n```\r\n[[setup]]\r\n", 1},
      {"index.md", "x\n\n  [[setup]] ] [x](guide/setup.md)", 2},
      {"guide/setup.md", "[[setup]]", 0},
      {"Guide/SETUP.md", "[[setup]]", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(count_in(c.doc, c.text), c.count) << c.doc << ": " << c.text;
}

TEST(Backlinks, PreviewsAndWalk) {
  BrokerFolder dir;
  std::string five;
  // Two links on each of five lines make the count 10, while previews stop at three lines and lose
  // the outer spaces and tab.
  for (int i = 1; i <= 5; ++i) five += "  line " + std::to_string(i) + " [[setup]] [x](guide/setup.md)\t\n";
  dir.write("index.md", five);
  // The indent is trimmed before the cut to 200 characters, so the preview is all "a" although the
  // link that earned it lies beyond the cut.
  dir.write("long.md", "   " + std::string(250, 'a') + " [[setup]]");
  dir.write("guide/intro.md", "[s](setup.md)");
  // Neither the target itself nor the .txt file below may appear in the result, though both hold a
  // matching link.
  dir.write("guide/setup.md", "[[setup]]");
  dir.write("guide/x.txt", "[[setup]]");
  dir.write("none.md", "[[other]]");
  auto r = fs_backlinks(dir.root(), "guide/Setup.md", 2);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].rel, "guide/intro.md");
  EXPECT_EQ((*r)[0].name, "intro.md");
  EXPECT_EQ((*r)[1].rel, "index.md");
  EXPECT_EQ((*r)[1].count, 10u);
  EXPECT_EQ((*r)[1].previews,
            (std::vector<std::string>{"line 1 [[setup]] [x](guide/setup.md)", "line 2 [[setup]] [x](guide/setup.md)",
                                      "line 3 [[setup]] [x](guide/setup.md)"}));
  EXPECT_EQ((*r)[2].previews, std::vector<std::string>{std::string(200, 'a')});
  // A target that does not exist is a success with an empty list, not an error.
  auto nothing = fs_backlinks(dir.root(), "no/such/doc.md", 1);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->empty());
}

// The walk passes over documents that cannot hold a counting link before
// parsing them: whatever the spelling of the stem in a document, the walk
// counts what backlinks_in counts in it.
TEST(Backlinks, TheWalkCountsWhatTheParserCounts) {
  struct Case {
    std::string target, text;
    std::uint32_t count;
  };
  // Each text is stored as guide/doc.md, so [x](SETUP.MD) resolves to guide/setup.md and counts.
  // In the kelvin.md row the path link resolves to guide/kelvin.md, not the target at the root,
  // leaving only the [[...]] link: 1.
  const Case cases[] = {
      {"guide/Setup.md", "[x](SETUP.MD) [[SeTuP]]", 2},
      {"guide/Setup.md", "[x](guide\\setup.md) [[guide\\setup]]", 0},  // backslashes never count
      {"guide/Setup.md", "[[set\nup]] [x](set\nup.md)", 0},  // a line break inside: never a link
      {"guide/Setup.md", "[[\u212Aelvin]] [[setup]]", 1},
      {"kelvin.md", "[[\u212Aelvin]] [x](\u212AELVIN.md)", 1},  // the Kelvin sign lower-cases to k
      {"i.md", "[[\u0130]] [x](\u0130.md)", 0},  // dotted capital I lower-cases to i and a dot
      {"\u039F\u0394\u039F\u03A3.md", "[[\u039F\u0394\u039F\u03A3.md]] [x](../\u039F\u0394\u039F\u03A3.md)", 2},
      {"guide/Setup.md", "no link at all to setup here", 0},
      {"guide/Setup.md", "[[other]] [x](other.md)", 0},
  };
  for (const Case& c : cases) {
    BrokerFolder dir;
    dir.write("guide/doc.md", c.text);
    auto expect = backlinks_in("guide/doc.md", c.text, BacklinkTarget(c.target));
    EXPECT_EQ(expect ? expect->count : 0u, c.count) << c.target << ": " << c.text;
    auto walked = fs_backlinks(dir.root(), c.target, 2);
    ASSERT_TRUE(walked);
    // The walk leaves out a document without a counting link instead of listing it with zero. The
    // assertion also guards the index below.
    ASSERT_EQ(walked->size(), expect ? 1u : 0u) << c.target << ": " << c.text;
    if (expect) {
      EXPECT_EQ((*walked)[0].count, expect->count) << c.target << ": " << c.text;
    }
  }
}

TEST(Backlinks, NothingForNoDocument) {
  BrokerFolder dir;
  dir.write("a.md", "[[a]]");
  auto nothing = fs_backlinks(dir.root(), "no/such/doc.md", 1);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->empty());
}

}  // namespace
}  // namespace pm
