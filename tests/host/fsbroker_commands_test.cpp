#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include "base/json_text.hpp"
#include "commands/broker.hpp"
#include "commands/dispatch.hpp"
#include "fake_host.hpp"
#include "fsbroker/broker_error.hpp"
#include "fsbroker_fixture.hpp"

namespace pm {
namespace {

using testing::BrokerFolder;

using InlineHost = testing::FakeHost;

Answer call(AppState& state, const std::string& name, json args) {
  testing::FakeHost host;
  const Dispatcher d(host_commands());
  std::optional<Answer> answer;
  EXPECT_TRUE(d.dispatch({state, host}, name, std::move(args), [&](Answer a) { answer.emplace(std::move(a)); }));
  if (!answer) return fail("no answer");
  if (!*answer) return std::move(*answer);
  return parse_written_json(**answer);
}

// Member names are sorted so that a comparison with a literal list checks exactly which members
// exist, whatever order the object keeps them in.
std::vector<std::string> keys(const json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  std::sort(out.begin(), out.end());
  return out;
}

const std::vector<std::pair<std::string, json>> kBrokerCalls = {
    {"fs_tree", {{"includeData", false}}},
    {"fs_read_text", {{"rel", "a.md"}}},
    {"fs_read_part", {{"rel", "a.md"}, {"offset", 0}, {"length", 10}}},
    {"fs_stat", {{"rel", "a.md"}}},
    {"fs_asset", {{"rel", "p.png"}}},
    {"fs_search", {{"query", "x"}, {"includeData", false}}},
    {"fs_backlinks", {{"rel", "a.md"}}},
    {"resolve_link", {{"docRel", ""}, {"href", "a.md"}}},
};

TEST(BrokerCommands, NoRoot) {
  AppState state;
  for (const auto& [name, args] : kBrokerCalls) {
    Answer a = call(state, name, args);
    // If a command did answer, its JSON is dumped into the comparison, so the failure message
    // shows what came out without a root.
    EXPECT_EQ(a ? a->dump() : a.error(), "no_root") << name;
  }
}

TEST(BrokerCommands, AnswersThroughTheDispatcher) {
  BrokerFolder dir;
  dir.write("notes/a.md", "# A\nsee [[b]]\n");
  dir.write("notes/guide/b.md", "[a](../a.md) and b");
  dir.write("notes/p.png", "png");
  dir.write("secret.md", "beside the root");
  const auto notes = dir.base() / "notes";
  AppState state(notes, std::nullopt, open_root_folder(notes).value());

  Answer text = call(state, "fs_read_text", {{"rel", "a.md"}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "# A\nsee [[b]]\n");
  EXPECT_EQ(call(state, "fs_read_text", {{"rel", "../secret.md"}}).error(), "out_of_root");
  Answer part = call(state, "fs_read_part", {{"rel", "a.md"}, {"offset", 4}, {"length", 3}});
  ASSERT_TRUE(part) << part.error();
  EXPECT_EQ(part->dump(), R"({"text":"see","size":14,"modifiedMs":)" + (*part)["modifiedMs"].dump() + R"(,"next":7})");
  EXPECT_EQ(call(state, "fs_read_part", {{"rel", "../secret.md"}, {"offset", 0}, {"length", 3}}).error(), "out_of_root");
  EXPECT_EQ(call(state, "fs_read_part", {{"rel", "a.md"}, {"offset", -1}, {"length", 3}}).error(),
            "invalid argument \"offset\" for command fs_read_part: expected a whole number of zero or more, found a number");
  EXPECT_EQ(call(state, "fs_read_part", {{"rel", "a.md"}, {"offset", 0}, {"length", "3"}}).error(),
            "invalid argument \"length\" for command fs_read_part: expected a whole number of zero or more, found text");
  EXPECT_EQ(call(state, "fs_asset", {{"rel", "p.png"}}).value(), "data:image/png;base64,cG5n");

  Answer tree = call(state, "fs_tree", {{"includeData", false}});
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ((*tree)["name"], "notes");
  EXPECT_EQ(keys(*tree), (std::vector<std::string>{"children", "isDir", "name", "rel"}));
  const json& guide = (*tree)["children"][0];
  EXPECT_EQ(keys(guide), (std::vector<std::string>{"children", "isDir", "name", "rel"}));
  EXPECT_EQ(keys(guide["children"][0]), (std::vector<std::string>{"isDir", "modifiedMs", "name", "rel"}));
  EXPECT_EQ(guide["children"][0]["rel"], "guide/b.md");

  Answer st = call(state, "fs_stat", {{"rel", "guide"}});
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(keys(*st), (std::vector<std::string>{"createdMs", "modifiedMs", "size"}));

  Answer found = call(state, "fs_search", {{"query", " B"}, {"includeData", false}});
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(keys((*found)[0]), (std::vector<std::string>{"hits", "name", "rel", "truncated"}));
  EXPECT_EQ((*found)[0]["hits"][0],
            json({{"line", 1}, {"ordinal", 0}, {"preview", "[a](../a.md) and b"}, {"start", 16}, {"len", 2}}));
  // The search options: optional, null means off, anything else is refused.
  Answer plain = call(state, "fs_search", {{"query", " B"}, {"includeData", false}, {"regex", nullptr}, {"matchCase", false}});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, *found);
  EXPECT_TRUE(call(state, "fs_search", {{"query", " B"}, {"includeData", false}, {"matchCase", true}})->empty());
  Answer pattern = call(state, "fs_search", {{"query", "and \\w$"}, {"includeData", false}, {"regex", true}});
  ASSERT_TRUE(pattern) << pattern.error();
  EXPECT_EQ((*pattern)[0]["hits"][0]["len"], 5);
  EXPECT_EQ(call(state, "fs_search", {{"query", "a("}, {"includeData", false}, {"regex", true}}).error(),
            "invalid_pattern: missing ): a(");
  EXPECT_FALSE(call(state, "fs_search", {{"query", "ab"}, {"includeData", false}, {"wholeWord", "yes"}}));
  Answer spans = call(state, "find_pattern", {{"pattern", "b+"}, {"texts", {"abb", "c"}}, {"wholeWord", nullptr}});
  ASSERT_TRUE(spans) << spans.error();
  EXPECT_EQ(*spans, json::parse("[[1,3],[]]"));
  EXPECT_FALSE(call(state, "find_pattern", {{"pattern", "b"}, {"texts", {1, 2}}}));

  Answer links = call(state, "fs_backlinks", {{"rel", "a.md"}});
  ASSERT_TRUE(links) << links.error();
  EXPECT_EQ(*links, json::parse(R"([{"rel":"guide/b.md","name":"b.md","count":1,"previews":["[a](../a.md) and b"]}])"));

  Answer link = call(state, "resolve_link", {{"docRel", "guide/b.md"}, {"href", "../a.md"}});
  ASSERT_TRUE(link);
  const std::string root = (dir.base() / "notes").string();
  EXPECT_EQ(*link, json({{"targetAbs", root + "/a.md"}, {"higherAbs", root}, {"inRoot", true}}));
}

// The page sends a search for each pause in typing and shows only the
// newest answer. Searches queued behind a running one (here: behind the root
// lock, held by the test) give up as soon as a newer one is asked for, so the
// newest never waits for their walks; it answers in full.
TEST(BrokerCommands, ANewerSearchSupersedesOlderOnes) {
  BrokerFolder dir;
  // Each of the 40 files has one "needle" and one "nail", so a full answer to either query lists
  // 40 documents.
  for (int i = 0; i < 40; ++i) dir.write("f" + std::to_string(i % 4) + "/n" + std::to_string(i) + ".md", "a needle and a nail\n");
  AppState state(dir.base(), std::nullopt, open_root_folder(dir.base()).value());
  testing::PoolHost host;
  const Dispatcher d(host_commands());

  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::pair<std::string, Answer>> answers;  // in the order they arrived
  // The query is captured by value because the callback can run after send has returned; the list,
  // mutex and condition variable outlive it in the test body.
  auto send = [&](const std::string& query) {
    ASSERT_TRUE(d.dispatch({state, host}, "fs_search", {{"query", query}, {"includeData", false}}, [&, query](Answer a) {
      std::lock_guard l(lock);
      answers.emplace_back(query, std::move(a));
      arrived.notify_all();
    }));
  };
  {
    // While this lock is held none of the three searches can get to the root, so the newest has
    // been asked for before the older two can proceed. Without it "ne" could finish first and
    // rightly answer in full.
    std::lock_guard busy(state.root_lock);
    send("ne");
    send("nee");
    send("needle");
  }
  std::unique_lock l(lock);
  // The predicate covers answers that arrived before the wait began, and the time limit turns a
  // lost answer into a failure instead of a hang.
  ASSERT_TRUE(arrived.wait_for(l, std::chrono::seconds(30), [&] { return answers.size() == 3; }));
  l.unlock();
  for (const auto& [query, answer] : answers) {
    // Answers are told apart by query, since their order of arrival is not fixed. Both "ne" and
    // "nee" occur in the files, so an older search that ran to its end would show up as JSON here.
    if (query != "needle") {
      EXPECT_EQ(answer ? answer->dump() : answer.error(), broker_error::kSuperseded) << query;
      continue;
    }
    ASSERT_TRUE(answer) << answer.error();
    // The reference is a direct search on one thread, so the command must give the same documents
    // in the same order.
    EXPECT_EQ(*answer, search_json(fs_search(dir.root(), "needle", false, 1).value()));
    EXPECT_EQ(answer->size(), 40u);
  }

  // The newest search is answered again when asked again, alone.
  std::promise<Answer> alone;
  ASSERT_TRUE(d.dispatch({state, host}, "fs_search", {{"query", "nail"}, {"includeData", false}},
                         [&](Answer a) { alone.set_value(std::move(a)); }));
  Answer again = alone.get_future().get();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->size(), 40u);
}

// Broker commands hold the root lock for their whole body, so two of them
// never overlap. The first is made slow inside its body; the second, sent
// while it runs, must not enter its own body until the first has left, and
// both still answer from the real files.
TEST(BrokerCommands, TwoSlowCommandsNeverOverlap) {
  using namespace std::chrono_literals;
  BrokerFolder dir;
  dir.write("a.md", "# A\n[b](b.md)\n");
  dir.write("b.md", "# B\n");
  AppState state(dir.base(), std::nullopt, open_root_folder(dir.base()).value());
  testing::PoolHost host;
  const Dispatcher d(host_commands());

  struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0, most_inside = 0, entered = 0;
    bool released = false;
    std::map<std::string, std::string> answers;  // by command
  };
  auto seen = std::make_shared<Seen>();
  set_broker_probe({[seen] {
                      std::unique_lock l(seen->lock);
                      seen->most_inside = std::max(seen->most_inside, ++seen->inside);
                      seen->changed.notify_all();
                      // The first body to enter is the slow one.
                      if (++seen->entered == 1) seen->changed.wait_for(l, 30s, [&] { return seen->released; });
                    },
                    [seen] {
                      std::lock_guard l(seen->lock);
                      --seen->inside;
                    }});
  // Each answer is handed on after its body has let the lock go, so the two
  // may come in either order.
  auto record = [seen](std::string command) {
    return [seen, command](Answer a) {
      std::lock_guard l(seen->lock);
      seen->answers[command] = a ? json_text(*a) : a.error();
      seen->changed.notify_all();
    };
  };
  ASSERT_TRUE(d.dispatch({state, host}, "fs_tree", {{"includeData", false}}, record("fs_tree")));
  std::unique_lock l(seen->lock);
  ASSERT_TRUE(seen->changed.wait_for(l, 30s, [&] { return seen->entered == 1; }));
  l.unlock();
  ASSERT_TRUE(d.dispatch({state, host}, "fs_backlinks", {{"rel", "b.md"}}, record("fs_backlinks")));
  // Time for the second to reach its body if nothing kept it out.
  l.lock();
  EXPECT_FALSE(seen->changed.wait_for(l, 300ms, [&] { return seen->inside > 1; })) << "the second ran inside the first";
  seen->released = true;
  seen->changed.notify_all();
  ASSERT_TRUE(seen->changed.wait_for(l, 30s, [&] { return seen->answers.size() == 2; }));
  const int most_inside = seen->most_inside;
  const std::map<std::string, std::string> answers = seen->answers;
  l.unlock();
  set_broker_probe({});

  EXPECT_EQ(most_inside, 1);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(answers.at("fs_tree").find("\"name\":\"a.md\""), std::string::npos) << answers.at("fs_tree");
  EXPECT_EQ(answers.at("fs_backlinks"), R"j([{"rel":"a.md","name":"a.md","count":1,"previews":["[b](b.md)"]}])j");
}

// The window's own commands only read the root, which never changes once
// held: they answer while a broker command holds the root lock for a whole
// walk (here the test holds it), whether the root was held from the start
// or set by open_path. The first open_path, which sets the root, is the one
// that waits for the lock.
TEST(BrokerCommands, WindowCommandsDoNotWaitForABrokerCommand) {
  BrokerFolder dir;
  dir.write("notes/a.md", "# A\n");
  const auto notes = dir.base() / "notes";
  for (const bool from_start : {true, false}) {
    AppState state = from_start ? AppState(notes, std::nullopt, open_root_folder(notes).value()) : AppState();
    if (!from_start) {
      ASSERT_EQ(call(state, "open_path", {{"path", notes.string()}}).value(), "rooted");
    }
    std::unique_lock busy(state.root_lock);
    auto answers = std::async(std::launch::async, [&] {
      std::vector<std::string> out;
      for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
               {"watch_doc", {{"rel", "a.md"}}},
               {"watch_root", json::object()},
               {"get_init", json::object()},
               {"resolve_link", {{"docRel", "a.md"}, {"href", "b.md"}}},
               {"open_path", {{"path", (notes / "a.md").string()}}},
               {"open_dropped", {{"path", (notes / "a.md").string()}}}}) {
        Answer a = call(state, name, args);
        out.push_back(name + "=" + (a ? (a->is_string() ? a->get<std::string>() : a->is_object() ? "{}" : a->dump())
                                      : a.error()));
      }
      return out;
    });
    const bool answered = answers.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    busy.unlock();
    EXPECT_TRUE(answered) << from_start;
    EXPECT_EQ(answers.get(), (std::vector<std::string>{"watch_doc=null", "watch_root=null", "get_init={}",
                                                       "resolve_link={}", "open_path=rooted", "open_dropped=a.md"}))
        << from_start;
    EXPECT_EQ(call(state, "get_init", json::object())->at("initialDoc"), "a.md");
  }
}

// The root is held by the descriptor opened when it was set. Renaming the
// folder away and putting a link to another folder (or another folder) at
// its path changes nothing the broker reads: every command answers from the
// original folder, wherever it went, and nothing of the other folder comes
// out; the tree says the root is gone from its place.

// The root is held by the descriptor opened when it was set. Renaming the
// folder away and putting a link to another folder (or another folder) at
// its path changes nothing the broker reads: every command answers from the
// original folder, wherever it went, and nothing of the other folder comes
// out; the tree says the root is gone from its place.
TEST(BrokerCommands, RootSwappedAfterItWasSet) {
  const std::string in_root = "find me inside";
  for (const bool by_open_path : {false, true}) {
    for (const bool swap_for_link : {true, false}) {
      const std::string what = std::string(by_open_path ? "open_path" : "start-up") + ", swapped for a " +
                               (swap_for_link ? "link" : "folder");
      BrokerFolder dir;
      dir.write("notes/a.md", "# A\n" + in_root + "\n");
      dir.write("notes/p.png", "png");
      dir.write("notes/sub/b.md", "[a](../a.md) " + in_root);
      dir.write("outside/a.md", "# OUTSIDE\nfind me outside\n");
      dir.write("outside/p.png", "outside png");
      dir.write("outside/sub/b.md", "[a](../a.md) find me outside");
      dir.write("outside/only.md", "find me outside [a](a.md)");
      dir.write("outside/only.png", "outside png");
      const auto notes = dir.base() / "notes";

      AppState state;
      if (by_open_path) {
        ASSERT_EQ(call(state, "open_path", {{"path", notes.string()}}).value(), "rooted") << what;
      } else {
        state.root = notes;
        state.root_fd = open_root_folder(notes).value();
      }
      std::filesystem::rename(notes, dir.base() / "moved");
      if (swap_for_link) {
        std::filesystem::create_symlink(dir.base() / "outside", notes);
      } else {
        std::filesystem::rename(dir.base() / "outside", notes);
      }

      auto text = [](const Answer& a) { return a ? (a->is_string() ? a->get<std::string>() : a->dump()) : a.error(); };
      // The names are resolved and opened in the original folder.
      EXPECT_EQ(text(call(state, "fs_read_text", {{"rel", "a.md"}})), "# A\n" + in_root + "\n") << what;
      EXPECT_EQ(text(call(state, "fs_asset", {{"rel", "p.png"}})), "data:image/png;base64,cG5n") << what;
      EXPECT_EQ(text(call(state, "fs_read_text", {{"rel", "only.md"}})), broker_error::kNotFound) << what;
      EXPECT_EQ(text(call(state, "fs_asset", {{"rel", "only.png"}})), broker_error::kNotFound) << what;
      EXPECT_EQ(text(call(state, "fs_stat", {{"rel", "only.md"}})), broker_error::kNotFound) << what;
      Answer size = call(state, "fs_stat", {{"rel", "p.png"}});
      ASSERT_TRUE(size) << what << ": " << size.error();
      EXPECT_EQ((*size)["size"], 3) << what << ": the original p.png";

      Answer tree = call(state, "fs_tree", {{"includeData", false}});
      ASSERT_TRUE(tree) << what << ": " << tree.error();
      EXPECT_EQ((*tree)["name"], "notes") << what;
      EXPECT_EQ((*tree)["gone"], true) << what;
      std::vector<std::string> listed;
      for (const json& c : (*tree)["children"]) {
        listed.push_back(c["rel"]);
        for (const json& g : c.value("children", json::array())) listed.push_back(g["rel"]);
      }
      EXPECT_EQ(listed, (std::vector<std::string>{"sub", "sub/b.md", "a.md"})) << what;

      Answer found = call(state, "fs_search", {{"query", "find me"}, {"includeData", false}});
      ASSERT_TRUE(found) << what << ": " << found.error();
      std::vector<std::string> hits;
      for (const json& r : *found)
        for (const json& h : r["hits"]) hits.push_back(r["rel"].get<std::string>() + ": " + h["preview"].get<std::string>());
      EXPECT_EQ(hits, (std::vector<std::string>{"sub/b.md: [a](../a.md) " + in_root, "a.md: " + in_root})) << what;

      Answer links = call(state, "fs_backlinks", {{"rel", "a.md"}});
      ASSERT_TRUE(links) << what << ": " << links.error();
      EXPECT_EQ(*links, json::parse(R"([{"rel":"sub/b.md","name":"b.md","count":1,"previews":["[a](../a.md) )" +
                                    in_root + R"("]}])"))
          << what;

      // The root's text stays what is shown and compared.
      Answer init = call(state, "get_init", json::object());
      EXPECT_EQ((*init)["root"], notes.string()) << what;
      Answer link = call(state, "resolve_link", {{"docRel", ""}, {"href", "a.md"}});
      EXPECT_EQ((*link)["targetAbs"], (notes / "a.md").string()) << what;
    }
  }
}

}  // namespace
}  // namespace pm
