/*
 * Holds resolve_link to a table of links as a document would write them, given the root, the
 * document's path below it and the href. Each row states the target, the nearest folder that holds
 * both root and target where there is one, and whether the target lies in the root. The paths are
 * only text: the test creates nothing on disk.
 */
#include <gtest/gtest.h>

#include "fsbroker/resolve_link.hpp"

namespace pm {
namespace {

TEST(ResolveLink, Table) {
  const std::filesystem::path root = "/home/me/Notes";
  struct Case {
    std::string doc_rel, href;
    std::string target, higher;
    bool in_root;
  };
  // A link starts from the document's folder, and a leading slash does not change that: "/b.md" in
  // guide/intro.md gives guide/b.md. Backslashes count as slashes. "../Notes-evil/x.md" must come
  // out as outside although its path begins with the root's letters, so comparing by string prefix
  // would fail here.
  const Case cases[] = {
      {"guide/intro.md", "setup.md", "/home/me/Notes/guide/setup.md", "/home/me/Notes", true},
      {"intro.md", "../../other/x.md", "/home/other/x.md", "/home", false},
      {"intro.md", "../../../../../x.md", "/x.md", "/", false},
      {"intro.md", "./a/../b.md", "/home/me/Notes/b.md", "/home/me/Notes", true},
      {"intro.md", "b.md", "/home/me/Notes/b.md", "/home/me/Notes", true},
      {"guide/intro.md", "/b.md", "/home/me/Notes/guide/b.md", "/home/me/Notes", true},
      {"guide/intro.md", "\\\\b.md", "/home/me/Notes/guide/b.md", "/home/me/Notes", true},
      {"guide/intro.md", "..\\a\\b.md", "/home/me/Notes/a/b.md", "/home/me/Notes", true},
      {"", "b.md", "/home/me/Notes/b.md", "/home/me/Notes", true},
      {"", "", "/home/me/Notes", "/home/me/Notes", true},
      {"", "../Notes-evil/x.md", "/home/me/Notes-evil/x.md", "/home/me", false},
      {"", "file://", "", "", false},
      {"", "file:///home/me/Notes/x.md", "/home/me/Notes/x.md", "/home/me/Notes", true},
      {"", "file:///home/me/./Notes/../x.md", "/home/me/x.md", "/home/me", false},
      {"", "file:///etc/hosts", "/etc/hosts", "/", false},
      {"", "file://server/share/x.md", "server/share/x.md", "", false},
      {"", "file:///home/me/a%20b.md", "/home/me/a%20b.md", "/home/me", false},
      {"a/b/c.md", "C:x.md", "/home/me/Notes/a/b/C:x.md", "/home/me/Notes", true},
      {"", "b\xff.md", "/home/me/Notes/b\xEF\xBF\xBD.md", "/home/me/Notes", true},
  };
  for (const Case& c : cases) {
    LinkResolution r = resolve_link(root, c.doc_rel, c.href);
    EXPECT_EQ(r.target_abs, c.target) << c.doc_rel << " | " << c.href;
    EXPECT_EQ(r.higher_abs, c.higher) << c.doc_rel << " | " << c.href;
    EXPECT_EQ(r.in_root, c.in_root) << c.doc_rel << " | " << c.href;
  }
  // With "/" as the root the join must give "/x.md", not "//x.md".
  LinkResolution top = resolve_link("/", "", "x.md");
  EXPECT_EQ(top.target_abs, "/x.md");
  EXPECT_EQ(top.higher_abs, "/");
  EXPECT_TRUE(top.in_root);
}

}  // namespace
}  // namespace pm
