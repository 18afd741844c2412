/*
 * Checks how the recent list and the window state are stored in the configuration folder and read
 * back. ConfigHome points XDG_CONFIG_HOME at a temp folder, so a test needs one alive before it
 * runs a command or touches the saved window state. The local call helper builds a new AppState
 * each time, so whatever a later command sees of an earlier one has come through recents.json.
 * Tests that need another user, a second writer or a changed process environment do that part in a
 * child process and bring back text or an exit status.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "commands/dispatch.hpp"
#include "fake_host.hpp"
#include "settings/config_folder.hpp"
#include "settings/recents.hpp"
#include "settings/window_geom.hpp"
#include "fsbroker_fixture.hpp"
#include "temp_folder.hpp"

namespace pm {
namespace {

using testing::FakeHost;
using testing::TempFolder;

// Points the configuration folder at a temp folder for one test.
class ConfigHome {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer hold once the environment changes.
  ConfigHome() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) old_ = old;
    ::setenv("XDG_CONFIG_HOME", tmp_.path().c_str(), 1);
  }
  // Runs before tmp_ is destroyed, so the variable no longer names the temp folder when that goes
  // away. A variable that was not set before is removed, not left empty.
  ~ConfigHome() {
    if (old_) {
      ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  // Only names the folder inside the temp folder and does not create it, so tests that put a file
  // there call create_directories first.
  std::filesystem::path folder() const { return tmp_.path() / "org.parchlet.parchlet-markdown"; }

 private:
  TempFolder tmp_;
  // Empty when XDG_CONFIG_HOME was not set before the test.
  std::optional<std::string> old_;
};

// State and host last for one command, so two calls share nothing but the files on disk. The
// answer has to arrive before dispatch returns, since out is read right after it.
Answer call(const std::string& name, json args) {
  AppState state;
  FakeHost host;
  const Dispatcher d(host_commands());
  std::optional<Answer> out;
  d.dispatch({state, host}, name, std::move(args), [&](Answer a) { out.emplace(std::move(a)); });
  return std::move(*out);
}

// Keeps the order of the list, so comparing the result also checks which entry is the newest.
std::vector<std::string> paths(const json& list) {
  std::vector<std::string> out;
  for (const json& e : list) out.push_back(e["path"].get<std::string>());
  return out;
}

TEST(Recents, AddAndListFollowTheRules) {
  ConfigHome home;
  // With no file written yet the answer is two empty lists, not an error.
  EXPECT_EQ(call("recent_list", json::object()).value(), json::parse(R"({"folders":[],"docs":[]})"));

  ASSERT_TRUE(call("recent_add", {{"kind", "folder"}, {"path", "/home/me/Notes"}}).ok());
  ASSERT_TRUE(call("recent_add", {{"kind", "folder"}, {"path", "/home/me/notes"}}).ok());
  // Adding the first folder again gives no third entry; it moves to the front, ahead of
  // "/home/me/notes", which differs in letter case and so stays an entry of its own.
  ASSERT_TRUE(call("recent_add", {{"kind", "folder"}, {"path", "/home/me/Notes"}}).ok());
  // Each of these kinds, even "Folder" with a capital, counts as a document. The path carries the
  // kind, with "empty" for the empty one, so the list below shows where each entry went.
  for (const char* kind : {"doc", "file", "", "Folder"}) {
    ASSERT_TRUE(call("recent_add", {{"kind", kind}, {"path", std::string("/d/") + (*kind ? kind : "empty") + ".md"}}).ok());
  }
  json list = call("recent_list", json::object()).value();
  EXPECT_EQ(paths(list["folders"]), (std::vector<std::string>{"/home/me/Notes", "/home/me/notes"}))
      << "duplicates move to the front; paths compare as exact text";
  EXPECT_EQ(paths(list["docs"]), (std::vector<std::string>{"/d/Folder.md", "/d/empty.md", "/d/file.md", "/d/doc.md"}))
      << "only the kind \"folder\" adds to folders";
  EXPECT_EQ(list["folders"][0], json::parse(R"({"path":"/home/me/Notes","name":"Notes","at":""})"));

  // The four documents from above and these eleven make fifteen. Ten are kept, newest first:
  // "/x/10" down to "/x/1", so "/x/0" and the four older ones drop off.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(call("recent_add", {{"kind", "doc"}, {"path", "/x/" + std::to_string(i)}}).ok());
  list = call("recent_list", json::object()).value();
  ASSERT_EQ(list["docs"].size(), 10u);
  EXPECT_EQ(list["docs"][0]["path"], "/x/10");
  EXPECT_EQ(list["docs"][9]["path"], "/x/1");
  // The limit counts for each list by itself; a full document list pushes no folders out.
  EXPECT_EQ(list["folders"].size(), 2u);

  // The first 30 bytes show the layout of the file: indented by two spaces a level, with "folders"
  // ahead of "docs".
  std::ifstream in(home.folder() / "recents.json");
  std::string first_lines(30, '\0');
  in.read(first_lines.data(), 30);
  EXPECT_EQ(first_lines.substr(0, 30), "{\n  \"folders\": [\n    {\n      \"");
}

TEST(Recents, RemoveTakesOneEntryOutOfItsListOnly) {
  ConfigHome home;
  // The newest goes first, so the folders start out as "/Gone", "/kept", "/gone". The same path is
  // then added as a document to show that a removal leaves the other list alone.
  for (const char* path : {"/gone", "/kept", "/Gone"}) ASSERT_TRUE(call("recent_add", {{"kind", "folder"}, {"path", path}}).ok());
  ASSERT_TRUE(call("recent_add", {{"kind", "doc"}, {"path", "/gone"}}).ok());
  struct Case {
    const char* what;
    const char* kind;
    const char* path;
    std::vector<std::string> folders, docs;
  };
  // The cases run in order against one configuration folder, so each starts from what the one
  // before left. The document "/gone" must outlast the first two to be removed by the third.
  const Case cases[] = {
      {"a folder entry", "folder", "/gone", {"/Gone", "/kept"}, {"/gone"}},
      {"a path not listed changes nothing", "folder", "/nowhere", {"/Gone", "/kept"}, {"/gone"}},
      {"any other kind names the documents", "doc", "/gone", {"/Gone", "/kept"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("recent_remove", {{"kind", c.kind}, {"path", c.path}}).value(), json(nullptr)) << c.what;
    const json list = call("recent_list", json::object()).value();
    EXPECT_EQ(paths(list["folders"]), c.folders) << c.what;
    EXPECT_EQ(paths(list["docs"]), c.docs) << c.what;
  }
}

TEST(Recents, EntryNameIsThePathsFinalName) {
  // The name is the last component once trailing slashes and "." parts are passed over, so
  // "/a/b/./." gives "b". When ".." or nothing at all is left at the end, the whole path is the
  // name.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/me/Notes", "Notes"},
      {"/home/me/Notes/a.md", "a.md"},
      {"/a/b/", "b"},
      {"/a/b/.", "b"},
      {"/a/b//", "b"},
      {"/a/b/./", "b"},
      {"/a/b/./.", "b"},
      {"/a/./b", "b"},
      {"relative/b/", "b"},
      {"/a/b/..", "/a/b/.."},  // no final name: the whole path
      {"/a/b/../", "/a/b/../"},
      {"/a/../.", "/a/../."},
      {"/", "/"},
      {"//", "//"},
      {".", "."},
      {"./", "./"},
      {"", ""},
      {"/a/b\\c", "b\\c"},  // a backslash is part of a name here
      {"/a/caf\xE9/", "caf\uFFFD"},
  };
  for (const auto& [path, name] : cases) {
    Recents r;
    add_recent(r, "folder", path);
    ASSERT_EQ(r.folders.size(), 1u) << path;
    // The path is kept byte for byte even when it is not UTF-8; only the name gets the replacement
    // character.
    EXPECT_EQ(r.folders[0].path, path);
    EXPECT_EQ(r.folders[0].name, name) << path;
  }
}

TEST(Recents, DamagedFilesReadAsEmptyAndAreReplaced) {
  // One bad entry or a missing list makes the whole file count as empty; no part of it is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"not JSON", "{nope"},
      {"an entry without at", R"({"folders":[{"path":"/a","name":"a"}],"docs":[]})"},
      {"a wrong type", R"({"folders":[],"docs":{}})"},
      {"a missing list", R"({"folders":[]})"},
      {"not UTF-8", "{\"folders\":[{\"path\":\"\xff\",\"name\":\"a\",\"at\":\"\"}],\"docs\":[]}"},
  };
  for (const auto& [what, text] : cases) {
    ConfigHome home;
    std::filesystem::create_directories(home.folder());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the command reads it.
    std::ofstream(home.folder() / "recents.json") << text;
    EXPECT_EQ(call("recent_list", json::object()).value(), json::parse(R"({"folders":[],"docs":[]})")) << what;
    ASSERT_TRUE(call("recent_add", {{"kind", "doc"}, {"path", "/n.md"}}).ok()) << what;
    EXPECT_EQ(paths(call("recent_list", json::object()).value()["docs"]), std::vector<std::string>{"/n.md"}) << what;
  }
  ConfigHome home;
  std::filesystem::create_directories(home.folder());
  // Unknown keys, in an entry or at the top, do not make a file damaged. The new document goes to
  // the front, so the old one is looked for at index 1.
  std::ofstream(home.folder() / "recents.json") << R"({"folders":[],"docs":[{"path":"/k","name":"k","at":"2024","x":1}],"extra":true})";
  ASSERT_TRUE(call("recent_add", {{"kind", "doc"}, {"path", "/n.md"}}).ok());
  EXPECT_EQ(call("recent_list", json::object()).value()["docs"][1]["at"], "2024") << "at is kept as read";
}

TEST(Recents, TwoProcessesWritingAtOnceNeverLeaveAHalfFile) {
  ConfigHome home;
  ASSERT_TRUE(config_folder().ok());
  const auto file = home.folder() / "recents.json";
  std::vector<pid_t> children;
  // Both children load, change and save the same file with nothing to keep them in turn. So the
  // test does not ask that the entries of both survive, only that every text read from the file
  // parses.
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < 200; ++i) {
        Recents r = load_recents(home.folder());
        add_recent(r, "doc", "/p" + std::to_string(p) + "/" + std::to_string(i));
        if (!save_recents(home.folder(), r)) _exit(2);
      }
      // _exit ends the child without running destructors or the rest of the tests; an ordinary
      // return would let ConfigHome remove the folder the others still use.
      _exit(0);
    }
    children.push_back(pid);
  }
  int reads = 0, bad = 0;
  for (bool running = true; running;) {
    // A read can come before the first save, when there is no file yet; that counts neither as a
    // read nor as a bad one.
    if (auto text = read_small_file(file)) {
      ++reads;
      if (!parse_recents(*text)) ++bad;
    }
    running = false;
    // waitpid with WNOHANG gives 0 while a child runs, its pid once it has ended, and -1 on later
    // rounds, so just the first keeps the loop going. |= does not stop early, so each child is
    // asked and collected.
    for (pid_t c : children) running |= waitpid(c, nullptr, WNOHANG) == 0;
  }
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  ASSERT_TRUE(parse_recents(*read_small_file(file)));
  for (const auto& entry : std::filesystem::directory_iterator(home.folder())) {
    EXPECT_EQ(entry.path().filename(), "recents.json") << "no temporary file left behind";
  }
}

// Settings that cannot be kept: recent_list answers nothing, recent_add
// fails with a text the page can show, and nothing else is disturbed.
TEST(Recents, SettingsThatCannotBeKept) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& home)> make;
    std::string expect;  // recent_add's error
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME names a file",
       [](const std::filesystem::path& home) {
         // Here home is the temp folder itself; it is removed and a file put in its place, so the
         // variable still names an existing path of the wrong kind.
         std::filesystem::remove_all(home);
         std::ofstream(home) << "not a folder";
       },
       "<home> is not a folder"},
      // Root writes anywhere; a plain user meets the read-only folder.
      {"a settings folder that cannot be written",
       [](const std::filesystem::path& home) {
         // The command runs as another user, who must be able to pass through the temp folder.
         // Otherwise the error would come from there and not from the read-only folder below it.
         std::filesystem::permissions(home, std::filesystem::perms(0755));
         std::filesystem::create_directories(home / "org.parchlet.parchlet-markdown");
         std::filesystem::permissions(home / "org.parchlet.parchlet-markdown", std::filesystem::perms(0555));
       },
       "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    ConfigHome home;
    const std::filesystem::path base = home.folder().parent_path();
    c.make(base);
    std::string expect = c.expect;
    // The temp folder's path is known only at run time, so the 6 characters of "<home>" in the
    // expected text are replaced by it here.
    if (auto at = expect.find("<home>"); at != std::string::npos) expect.replace(at, 6, base.string());
    // Both answers are joined into one string with "|" between them, so the function hands back a
    // single text to compare.
    const std::string got = testing::run_as_nobody([&] {
      const Answer list = call("recent_list", json::object());
      const Answer add = call("recent_add", {{"kind", "doc"}, {"path", "/x/a.md"}});
      return list.value().dump() + "|" + (add ? add->dump() : add.error());
    });
    EXPECT_EQ(got, R"({"folders":[],"docs":[]}|)" + expect) << c.what;
    // Makes the read-only folder writable again so that it can be emptied. In the first case the
    // path runs through a file and the call fails, which the error_code form takes without
    // throwing.
    std::error_code ec;
    std::filesystem::permissions(home.folder(), std::filesystem::perms(0755), ec);
  }
}

// At start an XDG_CONFIG_HOME that names a file is taken out of what the
// web engine sees (its sandbox would not start) and no settings are kept,
// rather than kept somewhere else. Run in a child: it holds for the process.
TEST(Recents, AConfigHomeThatIsAFileIsSetAside) {
  TempFolder tmp;
  const auto file = tmp.write("config-file", "x");
  struct Case {
    std::filesystem::path config_home;
    bool set_aside;
  };
  // A path below a file can never become a folder, so it is set aside like the file itself. A
  // folder that merely does not exist yet is left alone.
  const Case cases[] = {
      {file, true},
      {file / "below", true},
      {tmp.path() / "not-yet", false},
      {tmp.path(), false},
  };
  for (const Case& c : cases) {
    // The child changes its own environment only, so the parent and the later cases keep theirs.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_CONFIG_HOME", c.config_home.c_str(), 1);
      ::setenv("HOME", tmp.path().c_str(), 1);
      set_aside_unusable_config_home();
      const bool unset = std::getenv("XDG_CONFIG_HOME") == nullptr;
      auto folder = config_folder();
      // The variable is already gone by now, yet the error must still name its old value, so the
      // path has to be remembered from when it was set aside.
      const bool refused = !folder && folder.error() == c.config_home.string() + " is not a folder";
      // HOME is the temp folder here, so falling back to the default place would leave a ".config"
      // folder in it.
      const bool kept_elsewhere = std::filesystem::exists(tmp.path() / ".config");
      ::_exit(unset == c.set_aside && refused == c.set_aside && !kept_elsewhere ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit status is all the child reports: 0 if its three findings fit the case, 1 if not.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.config_home;
  }
}

TEST(WindowState, RoundTripStrictReadingAndVisibility) {
  ConfigHome home;
  // A window left of the main monitor has a negative x, which has to survive the file.
  const WindowGeom g{-120, 80, 1280, 860, true};
  ASSERT_TRUE(save_window_state(g).ok());
  const auto back = load_window_state();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->x, -120);
  EXPECT_EQ(back->width, 1280u);
  EXPECT_TRUE(back->maximized);
  EXPECT_EQ(format_window_state({120, 80, 1280, 860, false}),
            "{\n  \"x\": 120,\n  \"y\": 80,\n  \"width\": 1280,\n  \"height\": 860,\n  \"maximized\": false\n}\n");

  // Reading is strict: a missing key, a negative width, a fraction or an x too large for 32 bits
  // refuses the whole text, and so does anything that is not an object.
  for (const char* bad : {R"({"x":1,"y":2,"width":3,"height":4})", R"({"x":1,"y":2,"width":-3,"height":4,"maximized":false})",
                          R"({"x":1.5,"y":2,"width":3,"height":4,"maximized":false})",
                          R"({"x":3000000000,"y":2,"width":3,"height":4,"maximized":false})", "[]", ""}) {
    EXPECT_FALSE(parse_window_state(bad)) << bad;
  }

  // The monitors stand side by side, the first from x 0 to 1920 and the second from 1920 to 3200.
  const std::vector<MonitorRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    WindowGeom g;
    bool visible;
  };
  // A window counts as visible when at least 80 px of its width and 30 px of its height lie on one
  // monitor. From x = -721, 800 px of width end at 79, one too few; from x = 3120, 80 px remain up
  // to 3200. In the last case x plus width is 6442450942, which 32 bits cannot hold.
  const Case cases[] = {
      {{-721, 100, 800, 600, false}, false},   // 79 px across the left edge
      {{3120, 100, 800, 600, false}, true},    // 80 px on the second monitor
      {{3121, 100, 800, 600, false}, false},   // 79 px on the second monitor
      {{100, 1050, 800, 600, false}, true},    // 30 px down
      {{100, 1051, 800, 600, false}, false},   // 29 px down
      {{-100000, -100000, 800, 600, false}, false},
      {{2147483647, 2147483647, 4294967295u, 4294967295u, false}, false},  // no overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(geometry_visible(c.g, monitors), c.visible) << c.g.x << "," << c.g.y;
  }
}

}  // namespace
}  // namespace pm
