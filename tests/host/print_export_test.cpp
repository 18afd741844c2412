/*
 * Runs the export, print and open-link commands through a real Dispatcher against a FakeHost,
 * which plays the dialogs and keeps a record of what it was asked. A test first sets the fake's
 * answer (save_answer or button_answer), then runs a command through call, then compares the
 * Answer, the recorded requests and, for exports, the bytes and names left on disk. The failure
 * tests make a write stop part way and look at what remains in the folder. Pure helpers such as
 * export_file_name, print_init_script and link_display_text are also called directly.
 */
#include <sys/mount.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <fstream>
#include <sstream>

#include "commands/dispatch.hpp"
#include "commands/external.hpp"
#include "commands/print_export.hpp"
#include "fake_host.hpp"
#include "temp_folder.hpp"

namespace pm {
namespace {

using testing::FakeHost;
using testing::TempFolder;

// The Answer comes back through a callback that writes into the local out, and out is read as soon
// as dispatch returns. So this helper suits only commands that answer before dispatch returns;
// with a later answer the optional would still be empty here.
Answer call(FakeHost& host, const std::string& name, json args, AppState& state) {
  const Dispatcher d(host_commands());
  std::optional<Answer> out;
  d.dispatch({state, host}, name, std::move(args), [&](Answer a) { out.emplace(std::move(a)); });
  return std::move(*out);
}

// Uses a new AppState for the one call, so no root folder is set and nothing carries over to the
// next call.
Answer call(FakeHost& host, const std::string& name, json args) {
  AppState state;
  return call(host, name, std::move(args), state);
}

TEST(PrintExport, ProposedFileNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"notes.md", "notes.md.html"}, {"Report.HTML", "Report.HTML"}, {"a/b/c", "c.html"},
      {"a\\b\\c.md", "c.md.html"},   {"draft..", "draft.html"},      {"report.htm", "report.htm.html"},
      {"   ", "document.html"},      {"", "document.html"},          {"  spaced name  ", "spaced name.html"},
      {"dir/", "document.html"},
      // White space is Unicode's White_Space, as in the search.
      {"\u00a0notes\u2003", "notes.html"},
      {"\u3000\u202f", "document.html"},
      {"\u2028a/\u0085b.md\u205f\t", "b.md.html"},
      {"\u1680report.HTML\u00a0", "report.HTML"},
      {"\u200bzero width\u200b", "\u200bzero width\u200b.html"},  // not White_Space
      {"note\u00a0.", "note\u00a0.html"},  // inside the name it stays
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(export_file_name(in), out) << in;
}

TEST(PrintExport, ExportWritesWhatTheDialogChose) {
  TempFolder tmp;
  FakeHost host;
  const auto target = tmp.path() / "out.html";
  host.save_answer = target.string();
  // Letters outside ASCII and quotation marks are in the page so that any change of encoding or
  // escaping on the way to the file shows up in the comparison below.
  const std::string html = "<!doctype html><p>Grüße — \"ok\"</p>";
  EXPECT_EQ(call(host, "export_html", {{"defaultName", "notes.md"}, {"html", html}}).value(), target.string());
  EXPECT_EQ(host.proposed_names, std::vector<std::string>{"notes.md.html"});
  ASSERT_EQ(host.save_filters.size(), 1u);
  EXPECT_EQ(host.save_filters[0].name, "HTML");
  EXPECT_EQ(host.save_filters[0].extensions, std::vector<std::string>{"html"});
  std::stringstream written;
  written << std::ifstream(target).rdbuf();
  EXPECT_EQ(written.str(), html);

  // An empty save_answer is the user closing the dialog without a choice. That is a success with
  // the value null, not an error.
  host.save_answer.reset();
  EXPECT_EQ(call(host, "export_html", {{"defaultName", "x"}, {"html", "y"}}).value(), json(nullptr)) << "cancelled";
  // The export does not create missing folders; the system's own error text reaches the caller.
  host.save_answer = (tmp.path() / "missing-folder" / "x.html").string();
  EXPECT_EQ(call(host, "export_html", {{"defaultName", "x"}, {"html", "y"}}).error(),
            "No such file or directory (os error 2)");
}

// Reads the whole file. One that cannot be opened gives an empty string, so a lost file fails a
// comparison with the expected text instead of stopping the test.
std::string contents(const std::filesystem::path& p) {
  std::stringstream text;
  text << std::ifstream(p).rdbuf();
  return text.str();
}

// directory_iterator promises no order, so the names are sorted to make the lists comparable.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Exports a page too large for `folder` over an older export there: the
// failure is answered, and the old page stays whole with no temporary file
// beside it.
void expect_failed_export_keeps_old_page(const std::filesystem::path& folder, const std::string& expect) {
  // The old page is a few bytes long and fits under the 64 KiB limits the callers set up, so only
  // the new export can hit them.
  const std::string old_page = "<p>the old export</p>";
  const auto target = folder / "notes.html";
  { std::ofstream(target) << old_page; }
  FakeHost host;
  host.save_answer = target.string();
  // 256 KiB is four times the callers' limit of 64 KiB, so the write begins and then fails before
  // the page is complete.
  Answer a = call(host, "export_html", {{"defaultName", "notes.md"}, {"html", std::string(256 * 1024, 'x')}});
  // Either outcome is turned into text, so an export that unexpectedly succeeds is reported as a
  // mismatch and error() is not asked of a success.
  EXPECT_EQ(a ? a->dump() : a.error(), expect);
  EXPECT_EQ(contents(target), old_page);
  // The whole folder is listed, so a leftover temporary file is found whatever its name.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"notes.html"});
}

TEST(PrintExport, AFullDiskLeavesTheOldExport) {
  TempFolder tmp;
  const auto folder = tmp.mkdir("small");
  // Mounting needs rights that an ordinary user does not have. The test is then skipped, and the
  // next test covers a write that fails part way without them.
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "a small file system cannot be mounted here";
  expect_failed_export_keeps_old_page(folder, "No space left on device (os error 28)");
  ::umount(folder.c_str());
}

// The file size limit refuses a write past 64 KiB (its signal ignored), as
// a disk that fills up part way does; it needs no rights.
TEST(PrintExport, AWriteRefusedPartWayLeavesTheOldExport) {
  TempFolder tmp;
  // The limit and the signal handling belong to the whole process, so both are put back at the end
  // for the tests that run after this one.
  struct rlimit before;
  ::getrlimit(RLIMIT_FSIZE, &before);
  // The copy keeps the hard limit as it was. Only the soft limit is lowered, and a process without
  // special rights may raise that again up to the hard one.
  struct rlimit small = before;
  small.rlim_cur = 64 * 1024;
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, so it has to
  // be set before the limit is lowered.
  auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  expect_failed_export_keeps_old_page(tmp.path(), "File too large (os error 27)");
  ::setrlimit(RLIMIT_FSIZE, &before);
  // The signal goes back after the limit, so the low limit is never in force while the signal
  // could still end the process.
  std::signal(SIGXFSZ, old_signal);
}

// Replacing through a link keeps the link and writes the file it names; a
// file that exists keeps its permissions.
TEST(PrintExport, ExportOverALinkAndAKeptMode) {
  TempFolder tmp;
  const auto real = tmp.write("pages/real.html", "old");
  // 0600 is narrower than what a new file gets under the usual umask, so a replacement that did
  // not take over the old permissions would be noticed.
  std::filesystem::permissions(real, std::filesystem::perms(0600));
  // The link and its target are in different folders, so the two outcomes differ: a replaced link
  // shows in the temp folder, a written target in pages.
  std::filesystem::create_symlink(real, tmp.path() / "link.html");
  FakeHost host;
  host.save_answer = (tmp.path() / "link.html").string();
  ASSERT_TRUE(call(host, "export_html", {{"defaultName", "x"}, {"html", "new"}}).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(tmp.path() / "link.html"));
  EXPECT_EQ(contents(real), "new");
  EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0600));
  // The folder of the real file is the one checked for leftovers.
  EXPECT_EQ(names_in(tmp.path() / "pages"), std::vector<std::string>{"real.html"});
}

TEST(PrintExport, SaveDialogStartsInTheDocumentsFolder) {
  TempFolder tmp;
  // The recorded folders are compared as text, so the root is made canonical first; a temp folder
  // reached through a link would otherwise differ in spelling only.
  const auto root = std::filesystem::canonical(tmp.mkdir("notes"));
  tmp.write("notes/a.md");
  tmp.write("notes/sub/b.md");
  tmp.write("outside/c.md");
  // A link inside the root that leads out of it: "escape/c.md" looks like a path below the root,
  // yet its document is outside, so the dialog must start at the root.
  std::filesystem::create_directory_symlink(tmp.path() / "outside", root / "escape");
  const std::string sub = (root / "sub").string();
  // Anything that does not name a document inside the root starts at the root.
  const std::pair<json, std::string> cases[] = {
      {"sub/b.md", sub},          {"sub\\b.md", sub},           {"a.md", root.string()},
      {nullptr, root.string()},   {"", root.string()},            {"../outside/c.md", root.string()},
      {"escape/c.md", root.string()}, {"sub/missing.md", root.string()}, {"/etc/passwd", root.string()},
  };
  for (const auto& [doc_rel, folder] : cases) {
    // A new host for each case keeps save_folders to the one entry that this case produced.
    FakeHost host;
    AppState state(root, std::nullopt, Fd());
    EXPECT_TRUE(call(host, "export_html", {{"defaultName", "x"}, {"html", "y"}, {"docRel", doc_rel}}, state).ok());
    EXPECT_EQ(host.save_folders, std::vector<std::string>{folder}) << doc_rel;
  }
  FakeHost host;
  AppState state(root, std::nullopt, Fd());
  EXPECT_TRUE(call(host, "export_html", {{"defaultName", "x"}, {"html", "y"}}, state).ok());
  // This call passes no state, so it runs without a root, and the dialog gets an empty start
  // folder even though docRel is given. Both calls use the same host, which is why the check below
  // sees two entries in call order.
  EXPECT_TRUE(call(host, "export_html", {{"defaultName", "x"}, {"html", "y"}, {"docRel", "sub/b.md"}}).ok());
  EXPECT_EQ(host.save_folders, (std::vector<std::string>{root.string(), ""})) << "no docRel; no root";
  // Null and a missing docRel are both accepted, but a value of another type is refused with an
  // error that names the argument.
  EXPECT_EQ(call(host, "export_html", {{"defaultName", "x"}, {"html", "y"}, {"docRel", 5}}).error(),
            "invalid argument \"docRel\" for command export_html: expected text or null, found a number");
}

TEST(PrintExport, PrintParametersArriveAsJsonLiterals) {
  FakeHost host;
  // The file name holds quotation marks and a backslash. They must arrive escaped, or the name
  // would end its string literal early and the rest would be read as script.
  ASSERT_TRUE(call(host, "open_print_window", {{"rel", "a \"b\"\\c.md"}, {"theme", "sepia"}, {"wide", true}}).ok());
  EXPECT_EQ(host.print_scripts,
            std::vector<std::string>{R"(window.__PRINT__ = { rel: "a \"b\"\\c.md", theme: "sepia", wide: true };)"});
  // The line break becomes \n inside the literal, while the slash and the letter outside ASCII
  // pass through as they are.
  EXPECT_EQ(print_init_script("é/ü\n.md", "light", false),
            "window.__PRINT__ = { rel: \"é/ü\\n.md\", theme: \"light\", wide: false };");
}

TEST(ExternalLinks, OnlyWebAndMailAddressesAfterConfirmation) {
  // The scheme is compared exactly: capitals, a leading space or "mail:" in place of "mailto:" are
  // enough for a refusal. It comes before any question, so no box may have been shown.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "HTTP://x.org", " https://x.org",
                          "MAILTO:a@b.c", "mail:a@b.c", ""}) {
    FakeHost host;
    EXPECT_EQ(call(host, "open_external", {{"url", url}}).error(), "blocked_scheme") << url;
    EXPECT_TRUE(host.boxes.empty()) << url;
  }
  FakeHost host;
  // The answer is the index of the button in the box's list: 0 is Open and 1 is Cancel.
  host.button_answer = 1;  // Cancel
  // An address with nothing after the scheme still gets as far as the question, so the check looks
  // at the scheme and not at the rest. Cancelling answers null, just as opening does.
  EXPECT_EQ(call(host, "open_external", {{"url", "http://"}}).value(), json(nullptr));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Open external link");
  EXPECT_EQ(host.boxes[0].text, "Open this link in your browser?\n\nhttp://");
  EXPECT_EQ(host.boxes[0].buttons, (std::vector<std::string>{"Open", "Cancel"}));
  EXPECT_EQ(host.boxes[0].default_button, 1) << "Enter cancels";
  EXPECT_EQ(host.boxes[0].group, "open_external") << "one link box at a time";
  EXPECT_TRUE(host.opened_uris.empty());

  // 161 scalar values, the 159th of them two bytes long.
  const std::string long_url = "https://example.org/" + std::string(138, 'a') + "é" + "zz";
  host.button_answer = 0;
  EXPECT_EQ(call(host, "open_external", {{"url", long_url}}).value(), json(nullptr));
  // Only the text in the box is shortened; the browser gets the full address.
  EXPECT_EQ(host.opened_uris, std::vector<std::string>{long_url});
  // At most 160 scalar values are shown. Dropping the last "z" leaves 160 of them in 161 bytes, so
  // a cut counted in bytes would give a different text.
  EXPECT_EQ(link_display_text(long_url), long_url.substr(0, long_url.size() - 1) + "\u2026");
  // 8 characters of scheme and 152 more are exactly 160, which is shown whole; one more brings the
  // ellipsis.
  const std::string exactly = "https://" + std::string(152, 'b');
  EXPECT_EQ(link_display_text(exactly), exactly);
  EXPECT_EQ(link_display_text(exactly + "c"), exactly + "\u2026");
}

TEST(ExternalLinks, MailAddressesGoToTheMailProgramAfterTheirOwnQuestion) {
  FakeHost host;
  host.button_answer = 0;  // Open
  const std::string url = "mailto:someone@example.org?subject=Station%20notes";
  EXPECT_EQ(call(host, "open_external", {{"url", url}}).value(), json(nullptr));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Open external link");
  // The address is shown as it will be opened, with "%20" not decoded.
  EXPECT_EQ(host.boxes[0].text, "Open this link in your mail program?\n\n" + url);
  EXPECT_EQ(host.opened_uris, std::vector<std::string>{url});
}

TEST(ExternalLinks, AClickWhileTheBoxIsOpenOpensNothing) {
  FakeHost host;
  // The host gives this value in place of a button index when a box of the group is already on
  // screen. The command treats it like Cancel: null, and nothing opened.
  host.button_answer = kBoxAlreadyOpen;
  EXPECT_EQ(call(host, "open_external", {{"url", "https://example.org/"}}).value(), json(nullptr));
  EXPECT_TRUE(host.opened_uris.empty());
}

}  // namespace
}  // namespace pm
