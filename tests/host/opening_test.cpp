/*
 * Sends the opening commands through a Dispatcher with a fresh AppState and a FakeHost for each
 * case, then checks the answer and what was handed to a new reader. For open_path and open_folder,
 * get_init also shows the root and document that the command left behind. The last test has the
 * host start a shell script in place of the reader, to see the arguments a real process receives.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "commands/dispatch.hpp"
#include "fake_host.hpp"
#include "temp_folder.hpp"

namespace pm {
namespace {

using testing::FakeHost;
using testing::TempFolder;

// The Dispatcher is built once and shared, since state and host come with each call. The callback
// must run before dispatch returns, because out is read right after it.
Answer call(AppState& state, FakeHost& host, const std::string& name, json args) {
  static const Dispatcher d(host_commands());
  std::optional<Answer> out;
  EXPECT_TRUE(d.dispatch({state, host}, name, std::move(args), [&](Answer a) { out.emplace(std::move(a)); }));
  return std::move(*out);
}

// A value is JSON text, so the string rooted appears with its quotes and cannot be mistaken for an
// error.
std::string text_of(const Answer& a) { return a.ok() ? a.value().dump() : "error: " + a.error(); }

TEST(Opening, OpenPathDecidesBetweenRootedAndSpawned) {
  TempFolder tmp;
  // Made canonical because the root is reported in resolved form; a temporary path with a link in
  // it would otherwise not match.
  const auto notes = std::filesystem::canonical(tmp.mkdir("Notes"));
  tmp.mkdir("Notes/sub");
  tmp.mkdir("Other");
  tmp.write("Notes/a.md", "# a");
  const std::string n = notes.string();
  const std::string other = (tmp.path() / "Other").string();
  tmp.write("Other/real.md", "# real");
  // The link is resolved before its parent is taken, so opening it roots Other, not Notes.
  std::filesystem::create_symlink(tmp.path() / "Other" / "real.md", notes / "linked.md");

  struct Case {
    const char* what;
    std::optional<std::string> root_before;
    std::string path;
    std::string answer;
    std::string init_after;  // get_init's answer afterwards
    std::vector<std::string> spawned;
  };
  const json no_doc = {{"root", n}, {"initialDoc", nullptr}};
  // A file's parent folder is what counts against the held root. With n held, n/sub/b.md has the
  // parent n/sub, so a new reader gets the full path and this one keeps root n without a document.
  // The file itself need not exist, but its parent must.
  const Case cases[] = {
      {"a folder while no root is held", std::nullopt, n, "\"rooted\"", no_doc.dump(), {}},
      {"a document in the root", n, n + "/a.md", "\"rooted\"",
       json({{"root", n}, {"initialDoc", "a.md"}}).dump(), {}},
      {"a link to a note elsewhere roots the note's folder", std::nullopt, n + "/linked.md", "\"rooted\"",
       json({{"root", std::filesystem::canonical(other).string()}, {"initialDoc", "real.md"}}).dump(), {}},
      {"a missing document still roots", std::nullopt, n + "/missing.md", "\"rooted\"",
       json({{"root", n}, {"initialDoc", "missing.md"}}).dump(), {}},
      {"the same folder again clears the document", n, n + "/", "\"rooted\"", no_doc.dump(), {}},
      {"a document in a sub-folder starts a new reader", n, n + "/sub/b.md", "\"spawned\"", no_doc.dump(),
       {n + "/sub/b.md"}},
      {"another folder starts a new reader", n, other, "\"spawned\"", no_doc.dump(), {other}},
      {"the empty path", std::nullopt, "", "error: bad_path", json({{"root", nullptr}, {"initialDoc", nullptr}}).dump(), {}},
      {"a parent that does not exist", std::nullopt, n + "/nowhere/x.md",
       "error: io: No such file or directory (os error 2)", json({{"root", nullptr}, {"initialDoc", nullptr}}).dump(), {}},
      {"a bare name", std::nullopt, "x.md", "error: io: No such file or directory (os error 2)",
       json({{"root", nullptr}, {"initialDoc", nullptr}}).dump(), {}},
  };
  for (const Case& c : cases) {
    AppState state;
    if (c.root_before) state.root = *c.root_before;
    FakeHost host;
    EXPECT_EQ(text_of(call(state, host, "open_path", {{"path", c.path}})), c.answer) << c.what;
    // Asked second, to show that a spawn or an error leaves the root as it was before.
    EXPECT_EQ(text_of(call(state, host, "get_init", json::object())), c.init_after) << c.what;
    EXPECT_EQ(host.spawned, c.spawned) << c.what;
  }
}

// Stricter than open_path: there n/missing.md roots n, while here n/Removed is not_found and
// leaves the root unset.
TEST(Opening, OpenFolderOpensOnlyAFolder) {
  TempFolder tmp;
  const auto notes = std::filesystem::canonical(tmp.mkdir("Notes"));
  tmp.write("Notes/a.md");
  tmp.mkdir("Other");
  const std::string n = notes.string();
  const json no_root = {{"root", nullptr}, {"initialDoc", nullptr}};

  struct Case {
    const char* what;
    std::optional<std::string> root_before;
    std::string path;
    std::string answer;
    json init_after;
    std::size_t spawns;
  };
  // The trailing slash of the first case is gone from the reported root.
  const Case cases[] = {
      {"a folder while no root is held", std::nullopt, n + "/", "\"rooted\"", {{"root", n}, {"initialDoc", nullptr}}, 0},
      {"another folder starts a new reader", n, (tmp.path() / "Other").string(), "\"spawned\"",
       {{"root", n}, {"initialDoc", nullptr}}, 1},
      {"a folder removed since: no root at its parent", std::nullopt, n + "/Removed", "error: not_found", no_root, 0},
      {"a file is no folder", std::nullopt, n + "/a.md", "error: not_found", no_root, 0},
      {"the empty path", std::nullopt, "", "error: not_found", no_root, 0},
  };
  for (const Case& c : cases) {
    AppState state;
    if (c.root_before) state.root = *c.root_before;
    FakeHost host;
    EXPECT_EQ(text_of(call(state, host, "open_folder", {{"path", c.path}})), c.answer) << c.what;
    EXPECT_EQ(text_of(call(state, host, "get_init", json::object())), c.init_after.dump()) << c.what;
    EXPECT_EQ(host.spawned.size(), c.spawns) << c.what;
  }
}

// A path relative to the root means this reader opens it; null means a new reader is started. The
// ending decides, in upper case too: folder.md is a folder yet is answered, while sub is handed
// on. A deleted file is an error and starts nothing.
TEST(Opening, OpenDroppedOpensDocumentsOfTheRootAndHandsEverythingElseOn) {
  TempFolder tmp;
  const auto notes = std::filesystem::canonical(tmp.mkdir("Notes"));
  tmp.write("Notes/sub/c.md");
  tmp.write("Notes/data.YAML");
  tmp.write("Notes/pic.png");
  tmp.mkdir("Notes/folder.md");
  tmp.write("Outside/d.md");
  const std::string n = notes.string();

  struct Case {
    const char* what;
    bool rooted;
    std::string path;
    std::string answer;
    bool spawns;
  };
  const Case cases[] = {
      {"a document below the root", true, n + "/sub/c.md", "\"sub/c.md\"", false},
      {"a data file", true, n + "/data.YAML", "\"data.YAML\"", false},
      {"a folder named like a document", true, n + "/folder.md", "\"folder.md\"", false},
      {"a picture", true, n + "/pic.png", "null", true},
      {"a folder", true, n + "/sub", "null", true},
      {"a document outside the root", true, (tmp.path() / "Outside/d.md").string(), "null", true},
      {"any drop without a root", false, n + "/sub/c.md", "null", true},
      {"a file deleted meanwhile", true, n + "/gone.md", "error: No such file or directory (os error 2)", false},
  };
  for (const Case& c : cases) {
    AppState state;
    if (c.rooted) state.root = notes;
    FakeHost host;
    EXPECT_EQ(text_of(call(state, host, "open_dropped", {{"path", c.path}})), c.answer) << c.what;
    EXPECT_EQ(host.spawned.size(), c.spawns ? 1u : 0u) << c.what;
    if (c.spawns) {
      // The new reader gets the full path as it was dropped, not one relative to a root.
      EXPECT_EQ(host.spawned[0], c.path) << c.what;
    }
  }
}

TEST(Opening, SpawnedReaderGetsExactlyTheOneArgument) {
  TempFolder tmp;
  const auto record = tmp.path() / "args.txt";
  // The script writes the argument count and then one argument per line. It fills a .tmp file and
  // renames it, so once the record exists it is complete.
  const auto stand_in = tmp.write("stand-in.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.string() +
                                                     ".tmp\" && mv \"" + record.string() + ".tmp\" \"" +
                                                     record.string() + "\"\n");
  std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
  AppState state;
  state.root = std::filesystem::canonical(tmp.mkdir("Notes"));
  FakeHost host;
  host.stand_in = stand_in;
  // Spaces, a semicolon, a command substitution and quotes would be split or run if a shell parsed
  // the path.
  const std::string odd = (tmp.path() / "Other folder; $(touch pwned) \"q\"").string();
  std::filesystem::create_directories(odd);
  EXPECT_EQ(text_of(call(state, host, "open_path", {{"path", odd}})), "\"spawned\"");
  // The script runs as its own process, so its record may come after the answer; the wait is 100
  // times 20 ms, 2 s at most.
  for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(record);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, odd);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "pwned"));
}

}  // namespace
}  // namespace pm
