/*
 * Lays out small folder trees on disk and checks what fs_tree and list_documents report for them:
 * which entries appear, in what order, with which times, down to what depth, and how an unreadable
 * folder ends the walk. Results are compared as flat lists of relative paths, or by looking up a
 * single node. The permission test runs its walks in a forked child and gets the answer back as
 * text through a pipe.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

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
  // The lambda is held in a std::function so that it can call itself by name for the children.
  std::function<void(const TreeNode&)> go = [&](const TreeNode& n) {
    for (const TreeNode& c : n.children) {
      out.push_back(c.rel + (c.is_dir ? "/" : ""));
      go(c);
    }
  };
  go(node);
  return out;
}

// Searches depth first and returns a pointer into the given tree, so the tree must outlive the
// result. The node passed in is not compared itself, and a path that is absent gives nullptr.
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
  dir.mkdir("empty/deeper/deepest");
  dir.write("chain/holds/only/a.png");
  dir.write("zz/x.md");
  dir.write("Ω/ω.md");
  // The byte 0xff cannot occur in UTF-8, so the listing is expected to show U+FFFD (EF BF BD) in
  // its place.
  dir.write("bad\xff.md");
  dir.link("link.md", "b.md");
  dir.link("linkdir", "zz");
  dir.fifo("fifo.md");

  // With false only the Markdown files show. Hidden names, links and the FIFO are left out, and so
  // is a folder with nothing to show anywhere below it, such as pics or chain.
  auto plain = fs_tree(dir.root(), false);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(flatten(*plain), (std::vector<std::string>{"zz/", "zz/x.md", "Ω/", "Ω/ω.md", "a.MD", "b.md",
                                                       "bad\xEF\xBF\xBD.md", "Zeta.md"}));
  auto with_data = fs_tree(dir.root(), true);
  ASSERT_TRUE(with_data);
  // The third argument may change how the walk is done but not its result, so the same order is
  // required as without it.
  auto parallel = fs_tree(dir.root(), true, 3);
  ASSERT_TRUE(parallel);
  EXPECT_EQ(flatten(*parallel), flatten(*with_data));
  // With true the .json and .txt files join in, which also brings back the folder data, while
  // images stay out. Folders come before files, and letter case does not decide the order:
  // notes.txt stands before Zeta.md.
  EXPECT_EQ(flatten(*with_data),
            (std::vector<std::string>{"data/", "data/config.json", "zz/", "zz/x.md", "Ω/", "Ω/ω.md", "a.MD", "b.md",
                                      "bad\xEF\xBF\xBD.md", "notes.txt", "Zeta.md"}));
  const TreeNode& t = *with_data;
  EXPECT_TRUE(t.is_dir);
  EXPECT_EQ(t.rel, "");
  EXPECT_EQ(t.name, dir.base().filename().string());
  EXPECT_EQ(t.children[0].name, "data");
  EXPECT_TRUE(t.children[0].is_dir);
  EXPECT_FALSE(t.children[0].modified_ms);
  EXPECT_EQ(find(t, "zz/x.md")->name, "x.md");
}

TEST(Tree, EqualKeysKeepListingOrder) {
  auto entry = [](std::string name) { return FolderEntry::from_raw(name, 0); };
  // a.md goes in before A.md and must come out before it, although plain byte order would put the
  // capital first.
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
  // Nanoseconds are cut to whole milliseconds, not rounded: 123'999'999 ns counts as 123 ms. A
  // time before 1970 gives no value at all, while 999'999 ns after the epoch gives a present 0.
  dir.set_mtime("new.md", 1'700'000'000, 123'999'999);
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
    // Each round extends the same path, giving 33 nested folders with one a.md in each.
    rel += "d" + std::to_string(depth) + "/";
    dir.write(rel + "a.md");
  }
  auto t = fs_tree(dir.root(), false);
  ASSERT_TRUE(t);
  std::string deepest;
  // Each deeper path extends the one above it, so the longest file path is also the deepest.
  for (const auto& r : flatten(*t))
    if (r.back() != '/' && r.size() > deepest.size()) deepest = r;
  // The folder at depth 31 still shows its file; the one at depth 32 is empty.
  std::string expect;
  for (int depth = 1; depth <= 31; ++depth) expect += "d" + std::to_string(depth) + "/";
  EXPECT_EQ(deepest, expect + "a.md");
  // The folder d32 has no file to show within the limit, so it is dropped like any other empty
  // folder.
  EXPECT_FALSE(find(*t, expect + "d32"));
  auto docs = list_documents(dir.root(), false);
  ASSERT_TRUE(docs);
  // One document for each depth from 1 to 31. The deepest comes first because a folder's
  // sub-folders are walked before its own files.
  EXPECT_EQ(docs->size(), 31u);
  EXPECT_EQ(docs->front().rel, expect + "a.md");
}

TEST(Tree, EmptyRootAndRootNames) {
  BrokerFolder dir;
  dir.write("readme.txt");
  dir.mkdir("bad\xff");
  dir.write("bad\xff/a.md");
  auto odd = fs_tree(HeldRoot(dir.base() / "bad\xff"), false);
  ASSERT_TRUE(odd);
  // A root whose own name is not valid UTF-8 is named "/", unlike entries below the root, which
  // get the replacement character.
  EXPECT_EQ(odd->name, "/");
  EXPECT_EQ(odd->children.size(), 1u);
  BrokerFolder bare;
  bare.write("x.png");
  auto none = fs_tree(bare.root(), false);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->children.empty());
}

// Root may read any folder, so the refusal is seen by a child that gives up
// root's rights before it walks.
std::string walk_as_nobody(RootRef root) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  // The child leaves through _exit, so it does not go on to run the rest of the tests or their
  // clean-up.
  if (pid == 0) {
    ::close(fds[0]);
    // The group must be given up first, since after setuid the process no longer has the right to
    // change it. The test therefore has to start with the rights to change both.
    std::string answer = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? "" : "setuid failed";
    if (answer.empty()) {
      auto t = fs_tree(root, false, 2);
      auto d = list_documents(root, false, 2);
      answer = (t ? std::string("tree ok") : t.error()) + "|" + (d ? std::string("walk ok") : d.error());
    }
    (void)!::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[256];
  // The loop ends when read returns 0, which needs every write end closed: the parent's own copy
  // before the loop, and the child's when it exits.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, n);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return answer;
}

TEST(Tree, UnlistableFolderFailsTheWholeWalk) {
  BrokerFolder dir;
  // The other user must be able to enter the base folder, or the walk would fail there and not at
  // locked.
  std::filesystem::permissions(dir.base(), std::filesystem::perms(0755));
  dir.write("a.md");
  dir.write("after/c.md");
  dir.write("before/c.md");
  dir.write("locked/b.md");
  std::filesystem::permissions(dir.base() / "locked", std::filesystem::perms::none);
  EXPECT_EQ(walk_as_nobody(dir.root()),
            "io: Permission denied (os error 13)|io: Permission denied (os error 13)");
  // With only this permission changed back the same walk succeeds, which shows that locked alone
  // caused the refusal.
  std::filesystem::permissions(dir.base() / "locked", std::filesystem::perms(0755));
  EXPECT_EQ(walk_as_nobody(dir.root()), "tree ok|walk ok");
}

}  // namespace
}  // namespace pm
