/*
 * Checks the path helpers and the media type lookup against tables of inputs and exact results.
 * The paths are plain strings, and the tests create no files for them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/media_type.hpp"
#include "base/path_names.hpp"

namespace pm {
namespace {

TEST(PathNames, InsideIsNameByName) {
  struct Case {
    const char* folder;
    const char* path;
    bool inside;
  };
  // Containment goes by whole names: "/x/notes-evil" begins with the text "/x/notes" but is a
  // sibling. A folder counts as inside itself, and a relative path is not inside even "/".
  const Case cases[] = {
      {"/x/notes", "/x/notes", true},
      {"/x/notes", "/x/notes/a/b.md", true},
      {"/x/notes", "/x/notes-evil/a.md", false},
      {"/x/notes", "/x/note", false},
      {"/x/notes", "/x", false},
      {"/", "/a/b.md", true},
      {"/", "/", true},
      {"/", "a.md", false},
      {"/x/notes", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(path_inside(c.folder, c.path), c.inside) << c.folder << " | " << c.path;
}

TEST(PathNames, LexicalNormalForm) {
  struct Case {
    const char* in;
    const char* want;
  };
  // In "a/../../b/./c" the first ".." takes away "a", the second finds nothing and is dropped, and
  // "." vanishes, leaving "b/c". Three dots are an ordinary name.
  const Case cases[] = {
      {"a/../../b/./c", "b/c"}, {"/../a/..", "/"},    {"//a///b/", "/a/b"}, {"./a", "a"},
      {"", ""},                 {"a/b/../..", ""},    {"/", "/"},           {"a/.../b", "a/.../b"},
  };
  for (const Case& c : cases) EXPECT_EQ(lexical_normal(c.in), c.want) << c.in;

  // Several pieces join as one path would; a ".." with nothing left to take
  // away is told, and backslashes separate only where asked.
  std::vector<std::string_view> names;
  EXPECT_FALSE(append_names(names, "/root/notes"));
  // The ".." removes "notes", which the call before appended, so the list holds root, a and b.md.
  EXPECT_FALSE(append_names(names, "..\\a\\b.md", "/\\"));
  EXPECT_EQ(join_names(names, true), "/root/a/b.md");
  EXPECT_EQ(join_names(names, false), "root/a/b.md");
  std::vector<std::string_view> none;
  // True reports the ".." that had nothing to remove. With the default separators the backslash
  // stays part of a single name.
  EXPECT_TRUE(append_names(none, "../a\\b.md"));
  EXPECT_EQ(join_names(none, false), "a\\b.md");
  EXPECT_EQ(join_names({}, true), "/");
}

TEST(PathNames, ExtensionsAndTheirMediaTypes) {
  struct Case {
    const char* name;
    const char* extension;
    const char* served_as;
  };
  const Case cases[] = {
      {"index.html", "html", "text/html; charset=utf-8"},
      {"assets/app-1a2b.JS", "js", "text/javascript; charset=utf-8"},
      {"fonts/KaTeX_Main.woff2", "woff2", "font/woff2"},
      {"pics/a.Jpeg", "jpeg", "image/jpeg"},
      {"pics/b.svg", "svg", "image/svg+xml"},
      {"archive.tar.gz", "gz", "application/octet-stream"},
      {"README", "", "application/octet-stream"},
      {".png", "", "application/octet-stream"},
      {"dotted.folder/file", "", "application/octet-stream"},
      {"bad.\xff", "", "application/octet-stream"},
      {"Grüße.ÄRGER", "ärger", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    const std::string_view name(c.name);
    // extension_lower gets the last name only. Without a slash, rfind gives npos, and npos + 1
    // wraps to 0, which keeps the whole string.
    EXPECT_EQ(extension_lower(name.substr(name.rfind('/') + 1)), c.extension) << c.name;
    EXPECT_EQ(media_type_for(c.name), c.served_as) << c.name;
  }
  EXPECT_STREQ(picture_media_type("avif"), "image/avif");
  EXPECT_EQ(picture_media_type("md"), nullptr);
}

}  // namespace
}  // namespace pm
