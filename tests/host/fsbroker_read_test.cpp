#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/text.hpp"

#include "fsbroker/broker_error.hpp"
#include "fsbroker/read.hpp"
#include "fsbroker_fixture.hpp"

namespace pm {
namespace {

using testing::BrokerFolder;
using testing::HeldRoot;

struct ReadFixture {
  BrokerFolder dir;
  std::optional<HeldRoot> held;
  RootRef root() const { return *held; }
  ReadFixture() {
    dir.write("notes/bom.md", "\xEF\xBB\xBF# Title\r\nline\r\n");
    dir.write("notes/latin1.md", "caf\xE9");
    dir.write("notes/empty.md", "");
    dir.write("notes/x.png", "");
    dir.write("notes/pics/Logo.PNG", "hello");
    dir.write("notes/pics/a.Jpeg", "hi");
    dir.write("notes/pics/d.svg", "<svg/>");
    dir.write("notes/pics/e.gif", "g");
    dir.write("notes/pics/f.webp", "w");
    dir.write("notes/pics/g.avif", "a");
    dir.write("notes/pics/h.BMP", "b");
    dir.write("notes/pics/favicon.ico", "i");
    dir.write("notes/pics/scan.tiff", "t");
    dir.write("notes/doc.pdf", "%PDF");
    dir.write("notes/noext", "x");
    dir.mkdir("notes/folder.png");
    dir.write("notes/sub/a.md", "a");
    dir.write("x.md", "beside the root");
    dir.fifo("notes/pipe.md");
    dir.fifo("notes/pipe.png");
    dir.link("notes/escape.png", "../x.md");
    held.emplace(dir.base() / "notes");
  }
};

TEST(Read, TextAndAssetTable) {
  ReadFixture f;
  const std::string not_regular = "io: No such device or address (os error 6)";
  const std::string is_dir = "io: Is a directory (os error 21)";
  const std::string unsupported = broker_error::kUnsupportedType;
  struct Case {
    std::string rel;
    std::string text;   // fs_read_text: the text or the error
    std::string asset;  // fs_asset: the data URL or the error
  };
  const Case cases[] = {
      {"bom.md", "\xEF\xBB\xBF# Title\r\nline\r\n", unsupported},
      {"latin1.md", broker_error::kNotUtf8, unsupported},
      {"empty.md", "", unsupported},
      {"x.png", "", "data:image/png;base64,"},
      {"pics/Logo.PNG", "hello", "data:image/png;base64,aGVsbG8="},
      {"pics/a.Jpeg", "hi", "data:image/jpeg;base64,aGk="},
      {"pics/d.svg", "<svg/>", "data:image/svg+xml;base64,PHN2Zy8+"},
      {"pics/e.gif", "g", "data:image/gif;base64,Zw=="},
      {"pics/f.webp", "w", "data:image/webp;base64,dw=="},
      {"pics/g.avif", "a", "data:image/avif;base64,YQ=="},
      {"pics/h.BMP", "b", "data:image/bmp;base64,Yg=="},
      {"pics/favicon.ico", "i", "data:image/x-icon;base64,aQ=="},
      // Inside the folder but no picture: refused as that, not as outside.
      {"pics/scan.tiff", "t", unsupported},
      {"doc.pdf", "%PDF", unsupported},
      {"noext", "x", unsupported},
      {"sub", is_dir, is_dir},
      {"", is_dir, is_dir},
      {"folder.png", is_dir, is_dir},  // read before the type is checked
      {"pipe.md", not_regular, not_regular},
      {"pipe.png", not_regular, not_regular},
      {"missing.md", broker_error::kNotFound, broker_error::kNotFound},
      {"../x.md", broker_error::kOutOfRoot, broker_error::kOutOfRoot},
      {"escape.png", broker_error::kOutOfRoot, broker_error::kOutOfRoot},
      {"sub\\a.md", "a", unsupported},
  };
  for (const Case& c : cases) {
    auto text = fs_read_text(f.root(), c.rel);
    EXPECT_EQ(text ? *text : text.error(), c.text) << "fs_read_text " << c.rel;
    // A read in parts is refused as the whole read is.
    auto part = fs_read_part(f.root(), c.rel, 0, 1 << 20);
    EXPECT_EQ(part ? part->text : part.error(), c.text) << "fs_read_part " << c.rel;
    auto asset = fs_asset(f.root(), c.rel);
    EXPECT_EQ(asset ? *asset : asset.error(), c.asset) << "fs_asset " << c.rel;
  }
}

// Parts of any length join to the file's text: each ends before a
// character it would cut, and says where the next begins.
TEST(Read, PartsJoinToTheWholeText) {
  BrokerFolder dir;
  std::string body;
  for (int i = 0; i < 300; ++i) body += "line é 日本 \xF0\x9F\x98\x80 " + std::to_string(i) + "\n";
  dir.write("long.md", body);
  dir.set_mtime("long.md", 1'700'000'000, 7'000'000);
  for (std::uint64_t length : {4u, 5u, 7u, 1000u, 1u << 20}) {
    std::string joined;
    std::uint64_t at = 0;
    while (at < body.size()) {
      auto part = fs_read_part(dir.root(), "long.md", at, length);
      ASSERT_TRUE(part) << part.error();
      EXPECT_EQ(part->size, body.size());
      EXPECT_EQ(part->modified_ms, 1'700'000'000'007u);
      EXPECT_LE(part->text.size(), length);
      ASSERT_GT(part->next, at) << "no progress at " << at << " with " << length;
      EXPECT_EQ(part->next, at + part->text.size());
      joined += part->text;
      at = part->next;
    }
    EXPECT_EQ(joined, body) << length;
  }
  auto past = fs_read_part(dir.root(), "long.md", body.size() + 10, 100);
  ASSERT_TRUE(past);
  EXPECT_EQ(past->text, "");
  // An offset inside a character is no text of its own.
  const std::size_t inside = body.find("é") + 1;
  EXPECT_EQ(fs_read_part(dir.root(), "long.md", inside, 100).error(), broker_error::kNotUtf8);
}

TEST(Read, Base64Vectors) {
  // The last case has high bytes and a NUL: FF FE 00 splits into the 6-bit values 63, 63, 56 and
  // 0, giving "//4A". Sign extension or stopping at the NUL would change it.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
  std::string big(100'000, 'x');
  // Some encoders break long output into lines; the data URLs need one unbroken run.
  EXPECT_EQ(base64_encode(big).find('\n'), std::string::npos);
}

TEST(Read, StatSizesAndTimes) {
  ReadFixture f;
  f.dir.write("notes/old.md", "twelve bytes");
  // Times are set after writing, since a write would renew them. This one lies before 1970 and
  // therefore gives no modified_ms, though the size is still reported.
  f.dir.set_mtime("notes/old.md", -1'000'000);
  f.dir.set_mtime("notes/bom.md", 1'700'000'000, 5'500'000);
  auto old = fs_stat(f.root(), "old.md");
  ASSERT_TRUE(old) << old.error();
  EXPECT_EQ(old->size, 12u);
  EXPECT_FALSE(old->modified_ms);
  auto bom = fs_stat(f.root(), "bom.md");
  ASSERT_TRUE(bom);
  // 5,500,000 nanoseconds are 5.5 milliseconds; the half is dropped, so the value ends in 005.
  EXPECT_EQ(bom->modified_ms, 1'700'000'000'005u);
  auto folder = fs_stat(f.root(), "sub");
  EXPECT_TRUE(folder) << folder.error();
  EXPECT_TRUE(fs_stat(f.root(), "pipe.md"));  // the status of a FIFO blocks nothing
  EXPECT_EQ(fs_stat(f.root(), "missing.md").error(), broker_error::kNotFound);
  EXPECT_EQ(fs_stat(f.root(), "../x.md").error(), broker_error::kOutOfRoot);
  EXPECT_EQ(fs_stat(f.root(), "escape.png").error(), broker_error::kOutOfRoot);
}

// A read takes what the file held when it began, and at most the margin
// more: a status taken earlier stands in for a file that grew since.
TEST(Read, AReadEndsAtTheSizeItBeganWith) {
  BrokerFolder dir;
  const std::string body(kGrowthMargin * 3, 'x');
  const auto path = dir.write("big.md", body);
  struct Case {
    std::size_t size_at_start;
    std::size_t expect;
    bool cut;
  };
  const Case cases[] = {
      {body.size(), body.size(), false},
      {0, kGrowthMargin, true},
      {kGrowthMargin, 2 * kGrowthMargin, true},
      {body.size() + 10, body.size(), false},  // it shrank meanwhile
  };
  for (const Case& c : cases) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    ASSERT_EQ(::fstat(fd.get(), &st), 0);
    st.st_size = static_cast<off_t>(c.size_at_start);
    std::string out;
    bool cut = !c.cut;
    ASSERT_EQ(read_regular(fd.get(), st, out, &cut), 0);
    EXPECT_EQ(out.size(), c.expect) << c.size_at_start;
    EXPECT_EQ(cut, c.cut) << c.size_at_start;
  }
  EXPECT_EQ(text::complete_utf8_prefix("ab\xC3"), 2u);
  EXPECT_EQ(text::complete_utf8_prefix("ab\xC3\xA9"), 4u);
  EXPECT_EQ(text::complete_utf8_prefix("\xE2\x82"), 0u);
  EXPECT_EQ(text::complete_utf8_prefix("\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(text::complete_utf8_prefix("\xF0\x9F\x98"), 0u);
}

// A file a writer keeps growing is read once and answered: the read does
// not wait for the writer to stop, and a character the cut falls inside is
// left to the next read.
TEST(Read, AFileThatKeepsGrowingIsAnswered) {
  BrokerFolder dir;
  const auto path = dir.write("log.md", "é");
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    std::string text;
    for (int i = 0; i < 1365; ++i) text += "é";
    text += "y";  // 2731 bytes: the chunks cut characters everywhere
    // Some 25 MB a second: far more than a read takes at once, and little
    // enough that the file stays small while the test runs.
    for (;;) {
      (void)!::write(fd, text.data(), text.size());
      ::usleep(100);
    }
  }
  ASSERT_GT(writer, 0);
  for (struct stat st; ::stat(path.c_str(), &st) == 0 && st.st_size < static_cast<off_t>(4 * kGrowthMargin);)
    ::usleep(1000);
  for (int i = 0; i < 5; ++i) {
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    auto text = fs_read_text(dir.root(), "log.md");
    ASSERT_TRUE(text) << text.error();
    EXPECT_GE(text->size() + 4, static_cast<std::size_t>(before.st_size));
  }
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
}

}  // namespace
}  // namespace pm
