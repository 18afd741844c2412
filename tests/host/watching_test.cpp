/*
 * Checks the document and tree watchers against real changes in temp folders, by the events they
 * send to a FakeHost: doc-changed, files-changed, tree-changed and watch-limit. Events come from
 * inotify with a delay and on other threads, so an expected one is waited for, while an unwanted
 * one is ruled out by sleeping and then counting. Rig holds the folder, host, state and dispatcher
 * of a test, and its settle clears the record between steps so that a late event is not credited
 * to the next one. The last tests open the root as a descriptor first and then move folders about,
 * or go past the longest path.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <sys/inotify.h>

#include <cerrno>
#include <mutex>

#include "commands/dispatch.hpp"
#include "commands/watching.hpp"
#include "fake_host.hpp"
#include "fsbroker_fixture.hpp"
#include "temp_folder.hpp"

namespace pm {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using testing::TempFolder;

// The host outlives the state, so no watcher thread emits into a dead host.
struct Rig {
  // Members are destroyed in reverse order, so the order here matters: the state goes before the
  // host its watchers report to, and the temp folder goes last.
  TempFolder tmp;
  FakeHost host;
  AppState state;
  Dispatcher dispatcher{host_commands()};

  // Sets only the root's path. Tests about the folder that is held open set root_fd themselves.
  Rig() { state.root = std::filesystem::canonical(tmp.path()); }
  // Both watchers are stopped here, while every member is still alive.
  ~Rig() {
    state.doc_watcher.reset();
    state.root_watcher.reset();
  }
  Answer call(const std::string& name, json args) {
    std::optional<Answer> out;
    dispatcher.dispatch({state, host}, name, std::move(args), [&](Answer a) { out.emplace(std::move(a)); });
    return std::move(*out);
  }
  // Lets notifications already under way arrive, then forgets them.
  void settle() {
    // How many events are still on the way is not known, so there is nothing to wait for by name,
    // and a fixed pause has to do.
    std::this_thread::sleep_for(150ms);
    host.clear_events();
  }
  // Writes into the existing file, which keeps its inode. The temporary stream closes at the end
  // of the statement, so the save is complete on return.
  void save_in_place(const std::string& rel, const std::string& text) { std::ofstream(tmp.path() / rel) << text; }
  // Many editors save like this: the name ends up on a new file with a new inode, and the old
  // inode is gone.
  void save_by_rename(const std::string& rel, const std::string& text) {
    const auto temp = tmp.path() / (rel + ".tmp~");
    std::ofstream(temp) << text;
    std::filesystem::rename(temp, tmp.path() / rel);
  }
};

TEST(Watching, DocumentWatcherFollowsEditorSaves) {
  Rig rig;
  rig.tmp.write("a.md", "one");
  ASSERT_TRUE(rig.call("watch_doc", {{"rel", "a.md"}}).ok());
  rig.settle();

  rig.save_in_place("a.md", "two");
  EXPECT_TRUE(rig.host.wait_for("doc-changed")) << "in-place save";
  rig.settle();
  rig.save_by_rename("a.md", "three");
  EXPECT_TRUE(rig.host.wait_for("doc-changed")) << "first save by rename";
  rig.settle();
  // A watch on the file's inode alone would be lost with the first rename, so only a second save
  // shows that the watcher still follows the name.
  rig.save_by_rename("a.md", "four");
  EXPECT_TRUE(rig.host.wait_for("doc-changed")) << "second save by rename";
  rig.settle();
  std::filesystem::rename(rig.tmp.path() / "a.md", rig.tmp.path() / "b.md");
  EXPECT_TRUE(rig.host.wait_for("doc-changed")) << "rename of the document";
  rig.settle();
  std::filesystem::rename(rig.tmp.path() / "b.md", rig.tmp.path() / "a.md");
  // Moving the file back may send events too; they are cleared so that the count below covers the
  // removal alone.
  rig.settle();
  std::filesystem::remove(rig.tmp.path() / "a.md");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.host.count("doc-changed"), 0u) << "removal is ignored";
}

TEST(Watching, ReplacingTheDocumentWatcherAndRefusals) {
  Rig rig;
  rig.tmp.write("a.md");
  rig.tmp.write("b.md");
  // The file is beside the temp folder, so "../" does reach it and the refusal is about leaving
  // the root, not about a missing file.
  std::ofstream(rig.tmp.path().parent_path() / "outside-pm-watch.md") << "x";
  ASSERT_TRUE(rig.call("watch_doc", {{"rel", "a.md"}}).ok());
  EXPECT_EQ(rig.call("watch_doc", {{"rel", "../outside-pm-watch.md"}}).error(), "out_of_root");
  EXPECT_EQ(rig.call("watch_doc", {{"rel", "missing.md"}}).error(), "not_found");
  rig.settle();
  // A refused request must leave the watcher that was running in place.
  rig.save_in_place("a.md", "still watched after refusals");
  EXPECT_TRUE(rig.host.wait_for("doc-changed"));

  // There is one document watcher at a time; the new one replaces that of "a.md".
  ASSERT_TRUE(rig.call("watch_doc", {{"rel", "b.md"}}).ok());
  rig.settle();
  rig.save_in_place("a.md", "no longer watched");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.host.count("doc-changed"), 0u);
  rig.save_in_place("b.md", "watched");
  EXPECT_TRUE(rig.host.wait_for("doc-changed"));
  // This file is not inside the temp folder, so the test removes it by itself.
  std::filesystem::remove(rig.tmp.path().parent_path() / "outside-pm-watch.md");

  AppState no_root;
  FakeHost host;
  const Dispatcher d(host_commands());
  d.dispatch({no_root, host}, "watch_root", json::object(), [](Answer a) { EXPECT_EQ(a.error(), "no_root"); });
}

TEST(Watching, TreeWatcherSeesStructureAndTellsWritesApart) {
  Rig rig;
  rig.tmp.write("notes/a.md", "x");
  rig.tmp.mkdir(".hidden");
  ASSERT_TRUE(rig.call("watch_root", json::object()).ok());
  rig.settle();

  rig.save_in_place("notes/a.md", "content only");
  EXPECT_TRUE(rig.host.wait_for("files-changed")) << "content change";
  // files-changed has already arrived; the pause gives a wrong tree-changed time to come as well.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.host.count("tree-changed"), 0u) << "content change";

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // The steps build on each other, so their order counts: a file goes into the folder "late" made
  // one step before, and "late2" appears with a sub-folder and a file in quick succession.
  const Step steps[] = {
      {"a file created deep below", [&] { rig.tmp.write("notes/b.md"); }},
      {"a file inside a hidden folder", [&] { rig.tmp.write(".hidden/c.md"); }},
      {"a file removed", [&] { std::filesystem::remove(rig.tmp.path() / "notes/b.md"); }},
      {"a rename", [&] { std::filesystem::rename(rig.tmp.path() / "notes/a.md", rig.tmp.path() / "notes/z.md"); }},
      {"a folder created after the start", [&] { rig.tmp.mkdir("late"); }},
      {"a file in that folder", [&] { rig.tmp.write("late/d.md"); }},
      {"a file in a sub-folder of a new folder", [&] { rig.tmp.write("late2/inner/e.md"); }},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_TRUE(rig.host.wait_for("tree-changed")) << s.what;
    rig.settle();
  }
  // inotify does not look into sub-folders, so each new folder needs a watch of its own. This
  // second file shows that "late2/inner" got one, even though it was created together with its
  // parent.
  rig.tmp.write("late2/inner/f.md");
  EXPECT_TRUE(rig.host.wait_for("tree-changed")) << "the new sub-folder is watched too";
}

TEST(Watching, FoldersRenamedInsideStayWatchedAndFoldersMovedOutAreLetGo) {
  Rig rig;
  TempFolder elsewhere;
  const auto root = rig.tmp.path();
  rig.tmp.mkdir("out/deep");
  rig.tmp.mkdir("a/inner");
  ASSERT_TRUE(rig.call("watch_root", json::object()).ok());
  rig.settle();

  // An inotify watch belongs to the inode and moves along with the folder, so the watches on "out"
  // and "out/deep" have to be dropped on purpose once they leave the root.
  std::filesystem::rename(root / "out", elsewhere.path() / "out");
  EXPECT_TRUE(rig.host.wait_for("tree-changed")) << "a folder leaving the root";
  rig.settle();
  elsewhere.write("out/x.md");
  elsewhere.write("out/deep/y.md");
  elsewhere.mkdir("out/new");
  // If "out" were still watched, this pause would give the watcher time to take up "out/new" too,
  // and the next file would then be reported.
  std::this_thread::sleep_for(100ms);
  elsewhere.write("out/new/z.md");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.host.count("tree-changed"), 0u) << "changes in a folder that left the root";

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // After the rename the same inodes go by new paths, and folders made later must be watched under
  // those. The folder that left comes back last, and its sub-folder has to be watched anew.
  const Step steps[] = {
      {"a folder renamed inside the root", [&] { std::filesystem::rename(root / "a", root / "b"); }},
      {"a file in its sub-folder", [&] { rig.tmp.write("b/inner/n.md"); }},
      {"a folder made below it", [&] { rig.tmp.mkdir("b/inner/fresh"); }},
      {"a file in that folder", [&] { rig.tmp.write("b/inner/fresh/m.md"); }},
      {"the folder moved back in", [&] { std::filesystem::rename(elsewhere.path() / "out", root / "back"); }},
      {"a file deep in the folder moved back", [&] { rig.tmp.write("back/deep/w.md"); }},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_TRUE(rig.host.wait_for("tree-changed")) << s.what;
    rig.settle();
  }
}

TEST(Watching, TreeIsWatchedOffTheCallersThreadAndTheWatchLimitIsToldOnce) {
  TempFolder tmp;
  // With the parents a, b and c these are eight folders, nine with the root, far more than the
  // three watches allowed below.
  for (const char* folder : {"a/1", "a/2", "b/1", "b/2", "c/1"}) tmp.mkdir(folder);
  const auto root = std::filesystem::canonical(tmp.path());
  FakeHost host;
  std::mutex lock;
  std::vector<std::thread::id> adders;
  std::optional<std::filesystem::path> refused;
  int allowed = 3;  // the root and two folders below it
  // Passes calls on to inotify_add_watch until the allowance is used up, then fails with ENOSPC,
  // as the kernel does at the user's watch limit. It notes the calling thread and the first
  // refused path, under a lock because calls come from more than one thread.
  const AddWatch limited = [&](int fd, const char* path, uint32_t mask) {
    std::lock_guard held(lock);
    adders.push_back(std::this_thread::get_id());
    if (allowed == 0) {
      if (!refused) refused = path;
      errno = ENOSPC;
      return -1;
    }
    --allowed;
    return ::inotify_add_watch(fd, path, mask);
  };
  // Declared after the host, the lock and the lists it uses, so the watcher is destroyed before
  // them.
  auto watcher = InotifyWatcher::watch_tree(root, tree_change_handler(host, root), limited);
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE(host.wait_for("watch-limit"));
  tmp.mkdir("d");  // refused too, and not told again
  tmp.write("x.md");
  EXPECT_TRUE(host.wait_for("tree-changed")) << "the folders watched keep reporting";
  std::this_thread::sleep_for(200ms);

  // The watcher may still be running, so its records are read under the same lock. The guard is
  // the last object declared and is released first, before the watcher is destroyed.
  std::lock_guard held(lock);
  ASSERT_TRUE(refused);
  const std::string note = "Too many folders to watch: changes below " +
                           refused->lexically_relative(root).string() + " are not noticed";
  // Several folders were refused, but there is exactly one message, and it names the first of them
  // relative to the root.
  EXPECT_EQ(host.payloads("watch-limit"), std::vector<json>{json(note)});
  // Three watches granted and at least two refused: the watcher goes on trying after the first
  // refusal.
  ASSERT_GE(adders.size(), 5u);
  EXPECT_EQ(adders[0], std::this_thread::get_id()) << "the root itself is watched before the answer";
  for (std::size_t i = 1; i < adders.size(); ++i) EXPECT_NE(adders[i], std::this_thread::get_id()) << i;
}

}  // namespace
}  // namespace pm

namespace pm {
namespace {

// Watchers started after the root's path was given to another folder still
// watch the folder the reader was opened on, as every other command reads it.
TEST(Watching, WatchersStartedAfterARootSwapWatchTheHeldRoot) {
  Rig rig;
  const auto notes = rig.tmp.path() / "notes";
  rig.tmp.write("notes/a.md", "one");
  rig.tmp.write("notes/sub/keep.md", "x");
  rig.tmp.write("other/a.md", "other");
  rig.tmp.write("other/sub/keep.md", "x");
  rig.state.root = std::filesystem::canonical(notes);
  // The descriptor is opened before the renames below and stays with this folder, whatever its
  // path becomes.
  rig.state.root_fd = open_root_folder(*rig.state.root).value();
  const auto moved = rig.tmp.path() / "moved";
  std::filesystem::rename(notes, moved);
  // From here on the root's path leads to another folder with the same file names, so a watcher
  // that went by the path would start without an error and watch the wrong one.
  std::filesystem::rename(rig.tmp.path() / "other", notes);

  ASSERT_TRUE(rig.call("watch_doc", {{"rel", "a.md"}}).ok());
  ASSERT_TRUE(rig.call("watch_root", json::object()).ok());
  rig.settle();

  // Changes in the folder now at the old path come first and must bring no event; the same changes
  // in the moved folder must bring both.
  std::ofstream(notes / "a.md") << "changed";
  std::ofstream(notes / "sub" / "new.md") << "new";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.host.count("doc-changed"), 0u) << "the folder now at the root's path is not watched";
  EXPECT_EQ(rig.host.count("tree-changed"), 0u);

  std::ofstream(moved / "a.md") << "changed";
  EXPECT_TRUE(rig.host.wait_for("doc-changed")) << "the document the reader opened";
  std::ofstream(moved / "sub" / "new.md") << "new";
  EXPECT_TRUE(rig.host.wait_for("tree-changed")) << "a folder below the reader's root";
}

// The root itself renamed is a change of the tree, though nothing in it
// changed: the page asks for the tree again and learns that the root is gone.
TEST(Watching, TheRootRenamedChangesTheTree) {
  Rig rig;
  rig.tmp.write("notes/a.md", "one");
  rig.state.root = std::filesystem::canonical(rig.tmp.path() / "notes");
  rig.state.root_fd = open_root_folder(*rig.state.root).value();
  ASSERT_TRUE(rig.call("watch_root", json::object()).ok());
  rig.settle();
  // The new name is still inside the temp folder but outside the root, and no entry of the root
  // changes, so the event can only come from the root's own move.
  std::filesystem::rename(rig.tmp.path() / "notes", rig.tmp.path() / "elsewhere");
  EXPECT_TRUE(rig.host.wait_for("tree-changed"));
}

// A document further below the root than PATH_MAX is watched through its
// own folder's descriptor.
TEST(Watching, ADocumentPastPathMaxIsWatched) {
  Rig rig;
  rig.state.root_fd = open_root_folder(*rig.state.root).value();
  // The kernel refuses a single path of this length, so the file is written with write_by_names
  // and not with a stream, both here and for the change below.
  const std::string rel = testing::long_folder_path() + "deep.md";
  ASSERT_TRUE(testing::write_by_names(*rig.state.root, rel, "one"));
  ASSERT_TRUE(rig.call("watch_doc", {{"rel", rel}}).ok());
  rig.settle();
  ASSERT_TRUE(testing::write_by_names(*rig.state.root, rel, "two"));
  EXPECT_TRUE(rig.host.wait_for("doc-changed"));
}

}  // namespace
}  // namespace pm
