// The text work of the preview object: what the page receives, the theme
// from the background, and the page's requests read without a JSON parser.
#include "handler/page_setup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>

#include "../host/temp_folder.hpp"
#include "core/posix_file.hpp"
#include "preview_env.hpp"

namespace pm::previewer {
namespace {

using Kind = PageRequest::Kind;

TEST(PreviewTheme, BrightnessBelowTheMiddleIsDark) {
  EXPECT_FALSE(isDarkBackground(com::RGB(255, 255, 255)));
  EXPECT_TRUE(isDarkBackground(com::RGB(30, 30, 30)));
  EXPECT_FALSE(isDarkBackground(com::RGB(128, 128, 128)));  // exactly 128
  EXPECT_TRUE(isDarkBackground(com::RGB(127, 128, 128)));
  // Green weighs most, blue least.
  EXPECT_FALSE(isDarkBackground(com::RGB(0, 255, 0)));
  EXPECT_TRUE(isDarkBackground(com::RGB(0, 0, 255)));
  EXPECT_EQ(themeMessage(true), R"({"type":"pm-preview-theme","theme":"dark"})");
}

TEST(PreviewDocumentText, ByteOrderMarkDroppedInvalidBytesReplaced) {
  pm::testing::TempFolder dir;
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
    EXPECT_EQ(readDocumentText(file.string()), row.text) << row.bytes;
  }
  EXPECT_EQ(readDocumentText((dir.path() / "missing.md").string()), "");
}

TEST(PreviewDocumentText, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  pm::testing::PreviewEnvironment env;
  const auto fifo = env.tmp().path() / "note.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = env.tmp().path() / "folder.md";
  std::filesystem::create_directory(folder);
  for (const auto& path : {fifo, folder}) {
    SCOPED_TRACE(path);
    auto read = std::async(std::launch::async, [&] { return readDocumentText(path.string()); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waits for a writer";
      FileDescriptor writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go
    }
    EXPECT_EQ(read.get(), "");
    EXPECT_NE(pm::testing::read_file(env.log_file()).find("readDocument refused (not a regular file): " + path.string()),
              std::string::npos);
  }
}

TEST(PreviewScriptEscaping, EachUnitOfTheTable) {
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
  for (const auto& row : rows) EXPECT_EQ(escapeForScript(row.in), row.out) << row.in;
}

TEST(PreviewScript, PiecesInOrder) {
  const std::string script = buildInjectedScript("a\n\"b", true, "pm-preview://preview-document");
  EXPECT_EQ(script.rfind("window.__PREVIEW__={source:\"a\\n\\\"b\",dir:\"\",theme:\"dark\"};", 0), 0u) << script;
  EXPECT_NE(script.find("Promise.resolve('pm-preview://preview-document/'+"), std::string::npos) << script;
  EXPECT_NE(script.find("postMessage({t:'app',r:r?String(r):''})"), std::string::npos);
}

TEST(PreviewDocumentFolder, EverythingBeforeTheLastSeparator) {
  EXPECT_EQ(documentFolder("/home/me/notes/a.md"), "/home/me/notes");
  EXPECT_EQ(documentFolder("C:\\notes\\a.md"), "C:\\notes");
  EXPECT_EQ(documentFolder("a.md"), "a.md");
  EXPECT_EQ(documentFolder("/a.md"), "/");
}

TEST(PreviewPageMessages, ReadWithoutAParser) {
  const struct {
    std::string json;
    Kind kind;
    std::string url;
  } rows[] = {
      {R"({"t":"ext","u":"https://example.com/a?b=1"})", Kind::OpenLink, "https://example.com/a?b=1"},
      {R"({"t":"ext","u":"HTTP://EXAMPLE.COM"})", Kind::OpenLink, "HTTP://EXAMPLE.COM"},
      {R"({"t":"ext","u":"https://x/\"onclick"})", Kind::RefuseLink, "https://x/\\"},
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
      {std::string("{\"t\":\"app\"\0", 11), Kind::OpenFile, ""},
  };
  for (const auto& row : rows) {
    const PageRequest r = readPageMessage(row.json);
    EXPECT_EQ(r.kind, row.kind) << row.json;
    EXPECT_EQ(r.url, row.url) << row.json;
  }
}

TEST(PreviewLinkQuestion, LongAddressesShortenedTo200Characters) {
  const std::string prefix = "Open this link in your browser?\n\n";
  const std::string shortUrl = "https://example.com/" + std::string(180, 'a');  // 200 characters
  EXPECT_EQ(linkQuestion(shortUrl), prefix + shortUrl);
  const std::string longUrl = "https://example.com/" + std::string(230, 'b');  // 250 characters
  EXPECT_EQ(linkQuestion(longUrl), prefix + longUrl.substr(0, 200) + "…");
  // Characters, not bytes: a multi-byte character is never cut.
  const std::string wide = "https://example.com/" + [] {
    std::string s;
    for (int i = 0; i < 190; ++i) s += "é";
    return s;
  }();
  const std::string shown = linkQuestion(wide).substr(prefix.size());
  EXPECT_EQ(shown, wide.substr(0, 20 + 180 * 2) + "…");
}

}  // namespace
}  // namespace pm::previewer
