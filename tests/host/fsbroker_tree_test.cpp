/*
 * Builds small folders on disk, walks them with fs_tree and compares the result with the paths it
 * should hold. flatten turns a tree into a list that shows content and sibling order at once, and
 * find picks out one node. Where folders are too deep or locked, list_documents runs over the same
 * root, because the walks must agree on what they leave out. The last test writes a hand-made node
 * as JSON.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "base/json_text.hpp"
#include "commands/broker.hpp"
#include "fsbroker/search.hpp"
#include "fsbroker/tree.hpp"
#include "fsbroker/walk.hpp"
#include "fsbroker_fixture.hpp"

namespace pm {
namespace {

using testing::BrokerFolder;
using testing::HeldRoot;

// "rel" for every node below the root, depth first, folders marked with "/".
std::vector<std::string> flatten(const TreeNode& node) {
  std::vector<std::string> out;
  std::function<void(const TreeNode&)> go = [&](const TreeNode& n) {
    for (const TreeNode& c : n.children) {
      out.push_back(c.rel + (c.is_dir ? "/" : ""));
      go(c);
    }
  };
  go(node);
  return out;
}

// Searches depth first and returns a pointer into the given tree, so the tree must outlive it. A
// missing path gives nullptr, and node itself is not compared.
const TreeNode* find(const TreeNode& node, const std::string& rel) {
  for (const TreeNode& c : node.children) {
    if (c.rel == rel) return &c;
    if (const TreeNode* hit = find(c, rel)) return hit;
  }
  return nullptr;
}

TEST(Tree, EntryRulesAndOrder) {
  BrokerFolder dir;
  dir.write("b.md");
  dir.write("Zeta.md");
  dir.write("a.MD");
  dir.write(".hidden.md");
  dir.write(".git/config.md");
  dir.write("notes.txt");
  dir.write("image.png");
  dir.write("pics/only.png");
  dir.write("data/config.json");
  // Neither this chain nor the one ending in a.png holds a listed file, so the outermost folder
  // must vanish too, not just the innermost.
  dir.mkdir("empty/deeper/deepest");
  dir.write("chain/holds/only/a.png");
  dir.write("zz/x.md");
  dir.write("Ω/ω.md");
  dir.write("bad\xff.md");
  dir.link("link.md", "b.md");
  dir.link("linkdir", "zz");
  dir.fifo("fifo.md");

  auto plain = fs_tree(dir.root(), false);
  ASSERT_TRUE(plain) << plain.error();
  // A name that is not UTF-8 is left out: no text would name it alone.
  EXPECT_EQ(flatten(*plain), (std::vector<std::string>{"zz/", "zz/x.md", "Ω/", "Ω/ω.md", "a.MD", "b.md", "Zeta.md"}));
  // With data files on, data/ appears because config.json now counts, and notes.txt joins; the
  // pictures stay out.
  auto with_data = fs_tree(dir.root(), true);
  ASSERT_TRUE(with_data);
  auto parallel = fs_tree(dir.root(), true, 3);
  ASSERT_TRUE(parallel);
  EXPECT_EQ(flatten(*parallel), flatten(*with_data));
  EXPECT_EQ(flatten(*with_data),
            (std::vector<std::string>{"data/", "data/config.json", "zz/", "zz/x.md", "Ω/", "Ω/ω.md", "a.MD", "b.md",
                                      "notes.txt", "Zeta.md"}));
  const TreeNode& t = *with_data;
  EXPECT_TRUE(t.is_dir);
  EXPECT_EQ(t.rel, "");
  EXPECT_EQ(t.name, dir.base().filename().string());
  EXPECT_EQ(t.children[0].name, "data");
  EXPECT_TRUE(t.children[0].is_dir);
  EXPECT_FALSE(t.children[0].modified_ms);
  EXPECT_EQ(find(t, "zz/x.md")->name, "x.md");
}

// a.md and A.md compare as equal, so they stay in input order; byte order would put A.md first. A
// name that is a prefix comes before the longer one: a before a.md.
TEST(Tree, EqualKeysKeepListingOrder) {
  auto entry = [](std::string name) { return FolderEntry::make(name, 0); };
  std::vector<FolderEntry> v = {entry("b.md"), entry("a.md"), entry("A.md"), entry("ab.md"), entry("a"), entry("Ω.md"),
                                entry("ω.md"), entry("Z.md")};
  sort_siblings(v);
  std::vector<std::string> names;
  for (auto& e : v) names.push_back(e.name());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a.md", "A.md", "ab.md", "b.md", "Z.md", "Ω.md", "ω.md"}));
}

TEST(Tree, ModificationTimes) {
  BrokerFolder dir;
  dir.write("new.md");
  dir.write("old.md");
  dir.write("epoch.md");
  // Nanoseconds are cut to milliseconds, not rounded: 123'999'999 gives 123.
  dir.set_mtime("new.md", 1'700'000'000, 123'999'999);
  // A day before 1970 yields no time at all, whereas the epoch itself yields 0, which is a present
  // value.
  dir.set_mtime("old.md", -86'400);
  dir.set_mtime("epoch.md", 0, 999'999);
  auto t = fs_tree(dir.root(), false);
  ASSERT_TRUE(t);
  EXPECT_EQ(find(*t, "new.md")->modified_ms, 1'700'000'000'123u);
  EXPECT_FALSE(find(*t, "old.md")->modified_ms);
  EXPECT_EQ(find(*t, "epoch.md")->modified_ms, 0u);
}

TEST(Tree, DepthLimit) {
  BrokerFolder dir;
  std::string rel;
  for (int depth = 1; depth <= 33; ++depth) {
    rel += "d" + std::to_string(depth) + "/";
    dir.write(rel + "a.md");
  }
  auto t = fs_tree(dir.root(), false);
  ASSERT_TRUE(t);
  std::string deepest;
  for (const auto& r : flatten(*t))
    if (r.back() != '/' && r.size() > deepest.size()) deepest = r;
  // The folder at depth 31 still shows its file; the one at depth 32 is empty.
  std::string expect;
  for (int depth = 1; depth <= 31; ++depth) expect += "d" + std::to_string(depth) + "/";
  EXPECT_EQ(deepest, expect + "a.md");
  EXPECT_FALSE(find(*t, expect + "d32"));
  // One a.md per depth from 1 to 31 gives 31 documents. Folders come before files, so the deepest
  // one is first.
  auto docs = list_documents(dir.root(), false);
  EXPECT_EQ(docs.size(), 31u);
  EXPECT_EQ(docs.front().rel, expect + "a.md");
}

TEST(Tree, EmptyRootAndRootNames) {
  BrokerFolder dir;
  dir.write("readme.txt");
  dir.mkdir("bad\xff");
  dir.write("bad\xff/a.md");
  // The root's own name is not UTF-8, so the tree calls it "/"; a.md is still listed because rel
  // starts below the root.
  auto odd = fs_tree(HeldRoot(dir.base() / "bad\xff"), false);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->name, "/");
  EXPECT_EQ(odd->children.size(), 1u);
  BrokerFolder bare;
  bare.write("x.png");
  auto none = fs_tree(bare.root(), false);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->children.empty());
}

// A folder that cannot be read is left out of every walk alike and named
// once in the tree's answer; the rest is listed. Root may read any folder,
// so the walks run in a child that gives up root's rights first.
TEST(Tree, UnreadableFolderIsLeftOutAndNamed) {
  struct Case {
    std::string name;
    std::vector<std::string> locked;  // made mode 000, deepest last
    // Four fields parted by "|". With before locked, one of the 5 documents drops out, which
    // leaves 4 documents and 4 hits.
    std::string expect;               // tree | unreadable | documents | search hits
  };
  const Case cases[] = {
      {"nothing locked", {},
       "after/,after/c.md,before/,before/c.md,deep/,deep/er/,deep/er/locked/,deep/er/locked/y.md,deep/er/x.md,a.md"
       "||5|5"},
      {"one folder", {"before"},
       "after/,after/c.md,deep/,deep/er/,deep/er/locked/,deep/er/locked/y.md,deep/er/x.md,a.md|before|4|4"},
      {"deep and beside", {"after", "deep/er/locked"},
       "before/,before/c.md,deep/,deep/er/,deep/er/x.md,a.md|after,deep/er/locked|3|3"},
      {"the root itself", {""}, "|(root)|0|0"},
  };
  for (const Case& c : cases) {
    BrokerFolder dir;
    // The child has given up its rights and must still be able to enter the base folder.
    std::filesystem::permissions(dir.base(), std::filesystem::perms(0755));
    dir.write("a.md", "needle");
    dir.write("after/c.md", "needle");
    dir.write("before/c.md", "needle");
    dir.write("deep/er/x.md", "needle");
    dir.write("deep/er/locked/y.md", "needle");
    for (const std::string& rel : c.locked) std::filesystem::permissions(dir.base() / rel, std::filesystem::perms::none);
    const RootRef root = dir.root();
    // The parent does not see the child's memory, so all results travel back as one string.
    std::string got = testing::run_as_nobody([&] {
      auto t = fs_tree(root, false, 2);
      // The root's rel is empty and would join to the same text as an empty list, so it gets a
      // visible mark.
      std::vector<std::string> unreadable = t->unreadable;
      for (std::string& u : unreadable)
        if (u.empty()) u = "(root)";
      std::string out = testing::join(flatten(*t)) + "|" + testing::join(unreadable) + "|";
      out += std::to_string(list_documents(root, false, 2).size()) + "|";
      out += std::to_string(fs_search(root, "needle", false, 2)->size());
      return out;
    });
    // Same order as the locking: an outer folder opens again before one below it is reached.
    for (const std::string& rel : c.locked) std::filesystem::permissions(dir.base() / rel, std::filesystem::perms(0755));
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

TEST(Tree, UnreadableFoldersOnTheWire) {
  FolderTree node;
  node.is_dir = true;
  // unreadable and gone are left out while unset; children is written even when empty.
  EXPECT_EQ(json_text(tree_answer(node)), R"({"name":"","rel":"","isDir":true,"children":[]})");
  node.unreadable = {"lost+found", "a/b"};
  node.gone = true;
  EXPECT_EQ(json_text(tree_answer(node)),
            R"({"name":"","rel":"","isDir":true,"children":[],"unreadable":["lost+found","a/b"],"gone":true})");
}

}  // namespace
}  // namespace pm
