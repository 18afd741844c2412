#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include <gtest/gtest.h>

#include "fsbroker/broker_error.hpp"
#include "fsbroker/confine.hpp"
#include "fsbroker/files.hpp"
#include "fsbroker/read.hpp"
#include "fsbroker/search.hpp"
#include "fsbroker/tree.hpp"
#include "fsbroker_fixture.hpp"

namespace pm {
namespace {

using testing::BrokerFolder;

// base/notes is the root; everything else in base lies beside it.
struct ConfineFixture {
  BrokerFolder dir;
  std::filesystem::path root;
  ConfineFixture() {
    dir.write("notes/a/b.md", "b");
    dir.write("notes/top.md", "top");
    dir.write("existing.md", "beside the root");
    // The sibling's name begins with the root's name, so a plain text prefix test would wrongly
    // count it as inside.
    dir.write("notes-evil/x.md", "prefix sibling");
    dir.write("outside/secret.md", "secret");
    dir.link("notes/escape.md", "../outside/secret.md");
    dir.link("notes/outdir", "../outside");
    dir.link("notes/inner.md", "a/b.md");
    dir.link("notes/loop", "loop");
    dir.link("alias", "notes");
    // The base is already canonical and notes is a real folder, so this path can be compared
    // directly with canonical results.
    root = dir.base() / "notes";
  }
};

TEST(Confine, TableOfPaths) {
  ConfineFixture f;
  struct Case {
    std::string rel;
    std::string expect;  // root-relative canonical path, or the error text
  };
  const std::string out = broker_error::kOutOfRoot, missing = broker_error::kNotFound;
  const Case cases[] = {
      {"", ""},
      {".", ""},
      {"a/b.md", "a/b.md"},
      {"a\\b.md", "a/b.md"},
      {"a//./b.md", "a/b.md"},
      {"missing/../top.md", "top.md"},  // the join is lexical
      {"/etc/hostname", out},
      {"\\a\\b.md", out},
      {"C:/x.md", out},
      {"C:x.md", out},
      {"a.md:x", out},
      {"//server/share/a.md", out},
      {"\\\\?\\C:\\x.md", out},
      {"https://example.com/a.md", out},
      {std::string("top.md\0.png", 11), out},
      {std::string("\0", 1), out},
      {"../missing.md", missing},
      {"../existing.md", out},
      {"../notes/top.md", "top.md"},
      {"../alias/top.md", "top.md"},  // out and back in through a link to the root
      {"../notes-evil/x.md", out},
      {"../notes-evil/missing.md", missing},
      {"escape.md", out},
      {"outdir", out},
      {"outdir/secret.md", out},
      {"inner.md", "a/b.md"},
      {"loop", missing},
      {"loop/x.md", missing},
      {"a/missing.md", missing},
      {"../../../../../../../../../../../../etc", out},
  };
  const testing::HeldRoot held(f.root);
  for (const Case& c : cases) {
    auto r = confine_rel(held, c.rel);
    std::string got = r ? relative_form(f.root, *r) : r.error();
    if (r && *r != f.root && got.empty()) got = "<outside: " + r->string() + ">";
    EXPECT_EQ(got, c.expect) << "rel: " << c.rel;
  }
}

TEST(Confine, RelativeForm) {
  EXPECT_EQ(relative_form("/x/notes", "/x/notes/a/b.md"), "a/b.md");
  EXPECT_EQ(relative_form("/x/notes", "/x/notes"), "");
  EXPECT_EQ(relative_form("/x/notes", "/x/notes-evil/a.md"), "");
  EXPECT_EQ(relative_form("/x/notes", "/x/other.md"), "");
  EXPECT_EQ(relative_form("/", "/a/b.md"), "a/b.md");
  // The single invalid byte becomes U+FFFD, three bytes in UTF-8, so the result can no longer be
  // used to open the file.
  EXPECT_EQ(relative_form("/x/notes", "/x/notes/bad\xff.md"), "bad\xEF\xBF\xBD.md");
}

TEST(Confine, FileKinds) {
  struct Case {
    std::string name;
    bool markdown, data;
  };
  // The last extension decides and case is ignored: "a.md.txt" is data, not Markdown. A leading
  // dot alone starts no extension, so ".md" is neither, while "..md" has the extension "md".
  const Case cases[] = {
      {"a.md", true, false},         {"notes.MD", true, false},    {"x.Markdown", true, false},
      {"data.YAML", false, true},    {"c.json", false, true},      {"c.yml", false, true},
      {"c.toml", false, true},       {"c.TXT", false, true},       {"a.md.txt", false, true},
      {".md", false, false},         {"..md", true, false},        {"README", false, false},
      {"a.", false, false},          {"a.mdx", false, false},      {"a.\xff", false, false},
      {"\xff.md", true, false},      {"pic.png", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_markdown_file("dir/" + c.name), c.markdown) << c.name;
    EXPECT_EQ(is_data_file("dir/" + c.name), c.data) << c.name;
  }
}

// What a read does after the check: open the checked names beneath the root
// descriptor. A link on the way (as if swapped in after the check) or a
// climb out is refused by both ways of opening.
TEST(Confine, OpeningBeneathTheRootRefusesLinks) {
  ConfineFixture f;
  auto root_fd = open_root_folder(f.root);
  ASSERT_TRUE(root_fd);
  struct Case {
    std::string rel;
    int expect;  // 0 for success, else -errno
  };
  // inner.md is refused although its target lies in the root: confine_rel would already have
  // turned it into a/b.md, so a link met at this stage was not there at the check. The empty path
  // opens the root itself.
  const Case cases[] = {
      {"a/b.md", 0}, {"", 0},           {"a", 0},           {"escape.md", -ELOOP}, {"inner.md", -ELOOP},
      {"outdir/secret.md", -ELOOP},     {"outdir", -ELOOP}, {"missing.md", -ENOENT}, {"../existing.md", -EXDEV},
  };
  // Both functions must give the same error numbers, so that callers see one behaviour whichever
  // way is used.
  for (auto open : {&open_beneath, &open_beneath_by_names}) {
    for (const Case& c : cases) {
      int fd = open(root_fd->get(), c.rel, O_RDONLY);
      // Descriptor numbers vary, so success is reduced to 0 before comparing.
      EXPECT_EQ(fd >= 0 ? 0 : fd, c.expect) << c.rel << (open == &open_beneath ? " (openat2)" : " (by names)");
      if (fd >= 0) ::close(fd);
    }
  }
  // A refused link is reported like a path outside the root; errors without a text of their own
  // carry the system message and number.
  EXPECT_EQ(open_failure_text(-ELOOP), broker_error::kOutOfRoot);
  EXPECT_EQ(open_failure_text(-ENOENT), broker_error::kNotFound);
  EXPECT_EQ(open_failure_text(-EACCES), "io: Permission denied (os error 13)");
}

void files_of(const TreeNode& node, std::vector<std::string>& out) {
  for (const TreeNode& c : node.children) {
    if (!c.is_dir) out.push_back(c.rel);
    files_of(c, out);
  }
}

// Whatever the tree lists opens, and reads as itself; what cannot be named
// is not listed. Each file holds its own root-relative path as its text.
TEST(Confine, EveryListedNameOpens) {
  BrokerFolder dir;
  const std::string long_folder = testing::long_folder_path();
  ASSERT_GT(long_folder.size(), static_cast<std::size_t>(PATH_MAX));
  const std::vector<std::string> listed = {
      "back\\slash.md",        // a backslash is a legal character of a name
      "sub\\b.md",             // and the literal name wins over sub/b.md
      "sub/b.md",
      "tail\\",                // a folder whose name ends in one
      long_folder + "deep.md",  // further below the root than PATH_MAX
  };
  for (const std::string& rel : listed)
    ASSERT_TRUE(testing::write_by_names(dir.base(), rel == "tail\\" ? "tail\\/in.md" : rel, rel)) << rel;
  dir.write("x\xff.md", "not UTF-8");
  dir.write("x\xfe.md", "not UTF-8 either");
  dir.write("caf\xe9/inside.md", "in a folder whose name is not UTF-8");

  auto tree = fs_tree(dir.root(), false);
  ASSERT_TRUE(tree);
  std::vector<std::string> files;
  files_of(*tree, files);
  std::sort(files.begin(), files.end());
  std::vector<std::string> expect = {"back\\slash.md", "sub\\b.md", "sub/b.md", "tail\\/in.md", long_folder + "deep.md"};
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(files, expect);
  for (const std::string& rel : files) {
    auto text = fs_read_text(dir.root(), rel);
    EXPECT_EQ(text ? *text : text.error(), rel == "tail\\/in.md" ? "tail\\" : rel) << rel;
    EXPECT_TRUE(fs_stat(dir.root(), rel)) << rel;
  }
  // The separator reading of a backslash still holds where no such name is.
  EXPECT_EQ(fs_read_text(dir.root(), "sub/b.md").value(), "sub/b.md");
  dir.write("plain/c.md", "plain");
  EXPECT_EQ(fs_read_text(dir.root(), "plain\\c.md").value(), "plain");
  // Search finds only what it can hand to a read.
  auto found = fs_search(dir.root(), "UTF-8", false, 2);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
  auto deep = fs_search(dir.root(), "deep.md", false, 2);
  ASSERT_TRUE(deep);
  ASSERT_EQ(deep->size(), 1u);
  EXPECT_EQ((*deep)[0].rel, long_folder + "deep.md");
}

// The root renamed or deleted under a running reader: names are resolved in
// the folder the root was confined to, wherever it went, and never in a
// folder put at its old path.
TEST(Confine, FollowsTheRootDescriptor) {
  BrokerFolder dir;
  dir.write("notes/a.md", "original");
  dir.write("notes/sub/b.md", "original b");
  dir.link("notes/inner.md", "sub/b.md");
  const auto notes = dir.base() / "notes";
  const testing::HeldRoot held(notes);
  EXPECT_FALSE(root_gone(held));

  std::filesystem::rename(notes, dir.base() / "moved");
  dir.write("notes/a.md", "impostor");
  dir.write("notes/new.md", "impostor");
  EXPECT_TRUE(root_gone(held));
  EXPECT_EQ(fs_read_text(held, "a.md").value(), "original");
  EXPECT_EQ(fs_read_text(held, "inner.md").value(), "original b");
  EXPECT_EQ(fs_read_text(held, "new.md").error(), broker_error::kNotFound);
  auto path = confine_rel(held, "sub/b.md");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, notes / "sub/b.md");  // the root's text stays what is shown

  std::filesystem::remove_all(dir.base() / "moved");
  EXPECT_TRUE(root_gone(held));
  EXPECT_EQ(fs_read_text(held, "a.md").error(), broker_error::kNotFound);
  auto tree = fs_tree(held, false);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->gone);
  EXPECT_TRUE(tree->children.empty());
}

}  // namespace
}  // namespace pm
