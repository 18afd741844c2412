/*
 * Checks which command-line argument scan_arguments takes as the folder to open, and which
 * document in it, if any. Each test lays out real files, folders and links in a temp folder, since
 * the scan looks at the disk. The expected roots are canonical paths, because that is the form in
 * which the result gives them.
 */
#include "app/startup_scan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_folder.hpp"

namespace pm {
namespace {

using testing::TempFolder;

TEST(StartupScan, PicksTheFirstUsableArgument) {
  TempFolder tmp;
  const auto notes = tmp.mkdir("Notes");
  const auto other = tmp.mkdir("Other");
  const auto sub_doc = tmp.write("Notes/sub/a.md", "# a");
  const std::string missing = (tmp.path() / "missing").string();
  tmp.write("Other/real.md", "# real");
  // The link is in Notes and its file in Other, so the root shows whether the link was followed
  // before its folder was taken.
  std::filesystem::create_symlink(other / "real.md", notes / "linked.md");
  const auto canon = [](const std::filesystem::path& p) { return std::filesystem::canonical(p); };

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> root;
    std::optional<std::string> doc;
  };
  // Arguments are tried from left to right. Those with a leading dash and those that do not exist
  // are passed over, and the first that fits decides; a file gives its folder as root and its own
  // name as the document.
  const Case cases[] = {
      {"no arguments", {}, std::nullopt, std::nullopt},
      {"a flag then a folder", {"--flag", notes.string()}, canon(notes), std::nullopt},
      {"flag-like folder name is skipped", {"-" + notes.string()}, std::nullopt, std::nullopt},
      {"a missing path then a folder", {missing, notes.string()}, canon(notes), std::nullopt},
      {"a file in a sub-folder", {sub_doc.string()}, canon(notes / "sub"), "a.md"},
      // The file is resolved before its folder is taken: the note's folder.
      {"a link to a note elsewhere", {(notes / "linked.md").string()}, canon(other), "real.md"},
      {"two folders: only the first", {notes.string(), other.string()}, canon(notes), std::nullopt},
      {"a folder spelled with .. and a trailing slash", {(notes / "sub" / ".." / "").string()}, canon(notes),
       std::nullopt},
  };
  for (const Case& c : cases) {
    const StartupChoice got = scan_arguments(c.args);
    EXPECT_EQ(got.root, c.root) << c.what;
    EXPECT_EQ(got.initial_doc, c.doc) << c.what;
    // The chosen folder is held open from the scan on: that very folder.
    ASSERT_EQ(got.root_fd.valid(), c.root.has_value()) << c.what;
    if (c.root) {
      struct stat held, named;
      ASSERT_EQ(::fstat(got.root_fd.get(), &held), 0) << c.what;
      ASSERT_EQ(::stat(c.root->c_str(), &named), 0) << c.what;
      // Device and inode numbers together identify a folder, so this shows that the descriptor is
      // open on the chosen folder itself, whatever path it was opened by.
      EXPECT_TRUE(held.st_dev == named.st_dev && held.st_ino == named.st_ino) << c.what;
    }
  }
}

TEST(StartupScan, BareFileNameIsSkippedBecauseItHasNoFolder) {
  TempFolder tmp;
  tmp.write("a.md", "x");
  const auto other = tmp.mkdir("Other");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  const StartupChoice got = scan_arguments({"a.md", other.string()});
  // The working directory belongs to the whole process, so it is put back before the checks.
  ASSERT_EQ(chdir(old), 0);
  // "a.md" did exist in the working directory during the scan, so it was passed over for having no
  // folder part, not for being missing.
  EXPECT_EQ(got.root, std::filesystem::canonical(other));
  EXPECT_EQ(got.initial_doc, std::nullopt);
}

TEST(StartupScan, InvalidUtf8FileNameBecomesReplacementCharacter) {
  TempFolder tmp;
  const auto doc = tmp.write("bad\xff.md", "x");
  const StartupChoice got = scan_arguments({doc.string()});
  EXPECT_EQ(got.root, std::filesystem::canonical(tmp.path()));
  // File names on Linux are plain bytes, and 0xFF never occurs in UTF-8. The three bytes EF BF BD
  // are U+FFFD, one replacement character for the one bad byte.
  EXPECT_EQ(got.initial_doc, "bad\xEF\xBF\xBD.md");
}

}  // namespace
}  // namespace pm
