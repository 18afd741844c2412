#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "commands/dispatch.hpp"
#include "fake_host.hpp"
#include "temp_folder.hpp"

namespace pm {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using testing::TempFolder;

// The host outlives the state, so no watcher thread emits into a dead host.
struct Rig {
  TempFolder tmp;
  FakeHost host;
  AppState state;
  Dispatcher dispatcher{host_commands()};

  Rig() { state.root = std::filesystem::canonical(tmp.path()); }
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
    std::this_thread::sleep_for(150ms);
    host.clear_events();
  }
  void save_in_place(const std::string& rel, const std::string& text) { std::ofstream(tmp.path() / rel) << text; }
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
  rig.save_by_rename("a.md", "four");
  EXPECT_TRUE(rig.host.wait_for("doc-changed")) << "second save by rename";
  rig.settle();
  std::filesystem::rename(rig.tmp.path() / "a.md", rig.tmp.path() / "b.md");
  EXPECT_TRUE(rig.host.wait_for("doc-changed")) << "rename of the document";
  rig.settle();
  std::filesystem::rename(rig.tmp.path() / "b.md", rig.tmp.path() / "a.md");
  rig.settle();
  std::filesystem::remove(rig.tmp.path() / "a.md");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.host.count("doc-changed"), 0u) << "removal is ignored";
}

TEST(Watching, ReplacingTheDocumentWatcherAndRefusals) {
  Rig rig;
  rig.tmp.write("a.md");
  rig.tmp.write("b.md");
  std::ofstream(rig.tmp.path().parent_path() / "outside-pm-watch.md") << "x";
  ASSERT_TRUE(rig.call("watch_doc", {{"rel", "a.md"}}).ok());
  EXPECT_EQ(rig.call("watch_doc", {{"rel", "../outside-pm-watch.md"}}).error(), "out_of_root");
  EXPECT_EQ(rig.call("watch_doc", {{"rel", "missing.md"}}).error(), "not_found");
  rig.settle();
  rig.save_in_place("a.md", "still watched after refusals");
  EXPECT_TRUE(rig.host.wait_for("doc-changed"));

  ASSERT_TRUE(rig.call("watch_doc", {{"rel", "b.md"}}).ok());
  rig.settle();
  rig.save_in_place("a.md", "no longer watched");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.host.count("doc-changed"), 0u);
  rig.save_in_place("b.md", "watched");
  EXPECT_TRUE(rig.host.wait_for("doc-changed"));
  std::filesystem::remove(rig.tmp.path().parent_path() / "outside-pm-watch.md");

  AppState no_root;
  FakeHost host;
  const Dispatcher d(host_commands());
  d.dispatch({no_root, host}, "watch_root", json::object(), [](Answer a) { EXPECT_EQ(a.error(), "no_root"); });
}

TEST(Watching, TreeWatcherSeesStructureButNotContent) {
  Rig rig;
  rig.tmp.write("notes/a.md", "x");
  rig.tmp.mkdir(".hidden");
  ASSERT_TRUE(rig.call("watch_root", json::object()).ok());
  rig.settle();

  rig.save_in_place("notes/a.md", "content only");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.host.count("tree-changed"), 0u) << "content change";

  struct Step {
    const char* what;
    std::function<void()> act;
  };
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
  rig.tmp.write("late2/inner/f.md");
  EXPECT_TRUE(rig.host.wait_for("tree-changed")) << "the new sub-folder is watched too";
}

}  // namespace
}  // namespace pm
