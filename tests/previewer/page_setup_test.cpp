// The text work of the preview object: what the page receives, the theme
// from the background, and the page's requests.
#include "handler/page_protocol.hpp"
#include "handler/page_setup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>

#include "../host/temp_folder.hpp"
#include "base/fd.hpp"
#include "preview_env.hpp"

namespace pm::previewer {
namespace {

using Kind = PageRequest::Kind;

// The limit is 128: a brightness of exactly 128 is still light, and taking 1 from red alone is
// enough to fall below it. Full green alone counts as light, full blue alone as dark.
TEST(PreviewTheme, BrightnessBelowTheMiddleIsDark) {
  EXPECT_FALSE(is_dark_background(com::RGB(255, 255, 255)));
  EXPECT_TRUE(is_dark_background(com::RGB(30, 30, 30)));
  EXPECT_FALSE(is_dark_background(com::RGB(128, 128, 128)));  // exactly 128
  EXPECT_TRUE(is_dark_background(com::RGB(127, 128, 128)));
  // Green weighs most, blue least.
  EXPECT_FALSE(is_dark_background(com::RGB(0, 255, 0)));
  EXPECT_TRUE(is_dark_background(com::RGB(0, 0, 255)));
  EXPECT_EQ(theme_message(true), R"({"type":"pm-preview-theme","theme":"dark"})");
}

TEST(PreviewDocumentText, ByteOrderMarkDroppedInvalidBytesReplaced) {
  pm::testing::TempFolder dir;
  // Strings holding a zero byte are built with an explicit length, since a plain literal would end
  // at that byte. The literal after \xFF is split because the b would otherwise be read as another
  // hex digit.
  struct Row {
    std::string bytes;
    std::string text;
  } rows[] = {
      {"\xEF\xBB\xBF# Title", "# Title"},
      {"", ""},
      {"\xEF\xBB\xBF", ""},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // only the first mark is one
  };
  for (const auto& row : rows) {
    auto file = dir.write("doc.md", row.bytes);
    EXPECT_EQ(read_document_text(file.string()), row.text) << row.bytes;
  }
  // A missing file gives the same empty text as an empty file, not an error.
  EXPECT_EQ(read_document_text((dir.path() / "missing.md").string()), "");
}

TEST(PreviewDocumentText, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  pm::testing::PreviewEnvironment env;
  // Opening a FIFO for reading normally blocks until someone opens it for writing, so a plain open
  // of this path would hang the preview.
  const auto fifo = env.tmp().path() / "note.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = env.tmp().path() / "folder.md";
  std::filesystem::create_directory(folder);
  for (const auto& path : {fifo, folder}) {
    SCOPED_TRACE(path);
    // The read runs on its own thread, so that a hang becomes a test failure after ten seconds
    // instead of stopping the whole run.
    auto read = std::async(std::launch::async, [&] { return read_document_text(path.string()); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waits for a writer";
      // Opening the write end wakes a reader stuck in open, and closing it at the end of the block
      // gives that reader end of file. Without this, read.get() below would wait forever.
      // O_NONBLOCK keeps this open from blocking in its turn when no reader is there.
      Fd writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go
    }
    EXPECT_EQ(read.get(), "");
    EXPECT_NE(pm::testing::read_file(env.log_file()).find("readDocument refused (not a regular file): " + path.string()),
              std::string::npos);
  }
}

TEST(PreviewScriptEscaping, EachUnitOfTheTable) {
  // The angle brackets and the ampersand are escaped so that document text cannot form a closing
  // script tag. U+2028 and U+2029 are escaped because older JavaScript treats them as line ends
  // inside a string. Other multi-byte text passes through, including U+2027, which shares its
  // first two bytes with them.
  const struct {
    std::string in, out;
  } rows[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\t\n\r", "\\t\\n\\r"},
      {"&<>", "\\u0026\\u003c\\u003e"},
      {std::string("\x01\x1f\0", 3), "\\u0001\\u001f\\u0000"},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
      {"'/é→😀", "'/é→😀"},
      {"\xE2\x80\xA7", "\xE2\x80\xA7"},  // U+2027 stays
  };
  for (const auto& row : rows) EXPECT_EQ(escape_for_script(row.in), row.out) << row.in;
}

TEST(PreviewScript, TheDocumentFirstThenTheBridgeGivenItsOrigin) {
  const std::string script = build_injected_script("a\n\"b", true, "pm-preview://preview-document");
  // rfind with position 0 can match only at the start, so this is a prefix test. The document is
  // assigned before the opening bracket of the function, so the function finds it in place when it
  // runs.
  EXPECT_EQ(script.rfind("window.__PREVIEW__={source:\"a\\n\\\"b\",dir:\"\",theme:\"dark\"};(", 0), 0u) << script;
  // The function is called at once, with the origin as its quoted argument.
  EXPECT_TRUE(script.ends_with(")(\"pm-preview://preview-document\");")) << script;
}

// Both kinds of slash count as separators. A name without one comes back whole, and a file in the
// root gives "/" instead of an empty string.
TEST(PreviewDocumentFolder, EverythingBeforeTheLastSeparator) {
  EXPECT_EQ(document_folder("/home/me/notes/a.md"), "/home/me/notes");
  EXPECT_EQ(document_folder("C:\\notes\\a.md"), "C:\\notes");
  EXPECT_EQ(document_folder("a.md"), "a.md");
  EXPECT_EQ(document_folder("/a.md"), "/");
}

TEST(PreviewPageMessages, OnlyPlainWebAddressesOpen) {
  const struct {
    std::string json;
    Kind kind;
    std::string url;
  } rows[] = {
      {R"({"t":"ext","u":"https://example.com/a?b=1"})", Kind::OpenLink, "https://example.com/a?b=1"},
      {R"({"t":"ext","u":"HTTP://EXAMPLE.COM"})", Kind::OpenLink, "HTTP://EXAMPLE.COM"},
      {R"({"t":"ext","u":"https://x/\"onclick"})", Kind::RefuseLink, R"(https://x/\"onclick)"},
      {R"({"t":"ext","u":"https://x/\u0022a"})", Kind::RefuseLink, R"(https://x/\"a)"},
      {R"({"t":"ext","u":"https://x/\n"})", Kind::RefuseLink, R"(https://x/\n)"},
      {R"({ "u" : "https://example.com/é", "t" : "ext" })", Kind::OpenLink, "https://example.com/é"},
      {R"({"t":"ext","u":"https://x/a\\b"})", Kind::RefuseLink, "https://x/a\\\\b"},
      {R"x({"t":"ext","u":"javascript:alert(1)"})x", Kind::RefuseLink, "javascript:alert(1)"},
      {R"({"t":"ext","u":"file:///etc/passwd"})", Kind::RefuseLink, "file:///etc/passwd"},
      {R"({"t":"ext","u":""})", Kind::RefuseLink, ""},
      {R"({"t":"app","r":"other.md"})", Kind::OpenFile, ""},
      {R"({"t":"app","r":""})", Kind::OpenFile, ""},
      // Malformed or foreign texts are ignored.
      {"", Kind::Ignore, ""},
      {"\"t\":\"ext", Kind::Ignore, ""},
      {R"({"t":"ext"})", Kind::Ignore, ""},
      {R"x({"t":"ext","u":"https://unterminated)x", Kind::Ignore, ""},
      {R"({"t":"ext","u":)", Kind::Ignore, ""},
      {R"({"type":"other"})", Kind::Ignore, ""},
      {"null", Kind::Ignore, ""},
      {R"("{\"t\":\"ext\",\"u\":\"https://example.com\"}")", Kind::Ignore, ""},
      {R"({"t":"ext","u":5})", Kind::Ignore, ""},
      {R"({"t":"exit","u":"https://example.com"})", Kind::Ignore, ""},
      {std::string("{\"t\":\"app\"\0", 11), Kind::Ignore, ""},
  };
  // The ignored rows include JSON packed inside a string, a number in place of the address and a
  // type that merely resembles "ext", so the message must be read as JSON and not searched for
  // fragments.
  for (const auto& row : rows) {
    const PageRequest r = read_page_message(row.json);
    EXPECT_EQ(r.kind, row.kind) << row.json;
    EXPECT_EQ(r.url, row.url) << row.json;
  }
}

TEST(PreviewLinkQuestion, LongAddressesShortenedTo200Characters) {
  const std::string prefix = "Open this link in your browser?\n\n";
  // The fixed part is 20 characters, so 180 more make exactly 200, the longest address shown in
  // full.
  const std::string short_url = "https://example.com/" + std::string(180, 'a');  // 200 characters
  EXPECT_EQ(link_question(short_url), prefix + short_url);
  // At 250 characters the first 200 are kept and an ellipsis is added.
  const std::string long_url = "https://example.com/" + std::string(230, 'b');  // 250 characters
  EXPECT_EQ(link_question(long_url), prefix + long_url.substr(0, 200) + "…");
  // Characters, not bytes: a multi-byte character is never cut.
  const std::string wide = "https://example.com/" + [] {
    std::string s;
    for (int i = 0; i < 190; ++i) s += "é";
    return s;
  }();
  // The wide address has 20 plus 190 characters, but each é takes two bytes. Cutting at 200
  // characters keeps 180 of them, which is 380 bytes, while a cut at 200 bytes would keep only 90.
  const std::string shown = link_question(wide).substr(prefix.size());
  EXPECT_EQ(shown, wide.substr(0, 20 + 180 * 2) + "…");
}

}  // namespace
}  // namespace pm::previewer
