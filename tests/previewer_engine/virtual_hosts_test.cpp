// Folders served to the preview page under virtual host names: only what is
// inside the mapped folder, by the broker's rules.
#include "webview/virtual_hosts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../host/temp_folder.hpp"

namespace pm::webview {
namespace {

using pm::testing::TempFolder;

TEST(VirtualHosts, ServesOnlyInsideTheMappedFolder) {
  TempFolder dir;
  dir.write("outside.png", "secret");
  dir.write("notes/images/a.png", "png");
  dir.write("notes/doc.md", "# doc");
  dir.mkdir("notes/folder");
  // Three links to tell apart: one out of the folder, one that stays inside, and a folder link
  // leading to the parent. Only the real target decides, not where the link lies.
  std::filesystem::create_symlink(dir.path() / "outside.png", dir.path() / "notes/images/out.png");
  std::filesystem::create_symlink(dir.path() / "notes/images/a.png", dir.path() / "notes/images/in.png");
  std::filesystem::create_symlink(dir.path(), dir.path() / "notes/up");
  ::mkfifo((dir.path() / "notes/fifo").c_str(), 0600);

  VirtualHosts hosts;
  ASSERT_TRUE(hosts.map("preview-document", (dir.path() / "notes").string(), HostResourceAccessKind::Allow));

  const struct {
    const char* host;
    // A std::string, not a C string, so that the row with an embedded NUL keeps all its 18 bytes:
    // 13 for the picture's path, the NUL and 4 for ".txt".
    std::string path;
    const char* error;  // nullptr: served
  } rows[] = {
      {"preview-document", "/images/a.png", nullptr},
      {"PREVIEW-DOCUMENT", "/images/a.png", nullptr},
      {"preview-document", "/doc.md", nullptr},
      {"preview-document", "/images\\a.png", nullptr},
      {"preview-document", "/../outside.png", "out_of_root"},
      {"preview-document", "/images/../../outside.png", "out_of_root"},
      {"preview-document", "/images/out.png", "out_of_root"},
      {"preview-document", "/up/outside.png", "out_of_root"},
      {"preview-document", "//etc/passwd", "out_of_root"},
      {"preview-document", std::string("/images/a.png\0.txt", 18), "out_of_root"},
      {"preview-document", "/c:/x", "out_of_root"},
      {"preview-document", "/missing.png", "not_found"},
      {"preview-document", "/", "not_found"},
      {"other-host", "/images/a.png", "not_found"},
  };
  // Host names match without regard to case, and a backslash works as a separator. The files
  // behind the escaping rows exist where it matters, so "out_of_root" cannot be confused with
  // "not_found".
  for (const auto& row : rows) {
    auto file = hosts.open(row.host, row.path);
    if (row.error == nullptr) {
      EXPECT_TRUE(file) << row.path << ": " << (file ? "" : file.error());
    } else {
      // Fatal, because the error may be read only when there is no file.
      ASSERT_FALSE(file) << row.path;
      EXPECT_EQ(file.error(), row.error) << row.path;
    }
  }
  // A link that stays inside is followed, as the broker follows it.
  EXPECT_TRUE(hosts.open("preview-document", "/images/in.png"));
  // Only regular files, and a FIFO never blocks.
  EXPECT_FALSE(hosts.open("preview-document", "/folder"));
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  EXPECT_FALSE(hosts.open("preview-document", "/fifo"));

  auto served = hosts.open("preview-document", "/images/a.png");
  ASSERT_TRUE(served);
  // The file contains just the letters "png", so the type must come from the name and not from the
  // contents.
  EXPECT_EQ(served->media_type, "image/png");
  // Follows from mapping the folder with the Allow kind.
  EXPECT_TRUE(served->allow_cors);
}

TEST(VirtualHosts, MappingAFolderThatIsNotThereFails) {
  TempFolder dir;
  VirtualHosts hosts;
  EXPECT_FALSE(hosts.map("preview-page", (dir.path() / "missing").string(), HostResourceAccessKind::DenyCors));
  // The folder exists this time, so it is the empty host name alone that is refused.
  EXPECT_FALSE(hosts.map("", dir.path().string(), HostResourceAccessKind::DenyCors));
}

}  // namespace
}  // namespace pm::webview
