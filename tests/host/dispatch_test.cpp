/*
 * Checks the command table and the dispatcher that looks a command up by name, checks its
 * arguments and delivers an Answer through a callback. The tests run on a PoolHost, so async and
 * dialog bodies really run on other threads. Promises and condition variables, not sleeps, put
 * those threads in a known order before anything is compared.
 */
#include "commands/dispatch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <set>

#include "fake_host.hpp"
#include "fsbroker/files.hpp"
#include "temp_folder.hpp"

namespace pm {
namespace {

using testing::PoolHost;

// The answer stays empty when the dispatcher refused the name.
struct Outcome {
  bool accepted = false;
  std::optional<Answer> answer;
};

// Turns the callback into a plain return value by blocking until the answer arrives. Only an
// accepted call is waited for; with no callback to fulfil the promise, get() would block for good.
Outcome call(const Dispatcher& d, AppState& state, HostServices& host, const std::string& name, json args) {
  std::promise<Answer> promise;
  auto future = promise.get_future();
  Outcome out;
  out.accepted = d.dispatch({state, host}, name, std::move(args), [&](Answer a) { promise.set_value(std::move(a)); });
  if (out.accepted) out.answer.emplace(future.get());
  return out;
}

TEST(Dispatch, TableNamesEveryCommandOnceWithItsKind) {
  const std::vector<std::pair<std::string, CommandKind>> expected = {
      {"get_init", CommandKind::Sync},        {"open_path", CommandKind::Sync},
      {"open_folder", CommandKind::Sync},     {"open_dropped", CommandKind::Sync},
      {"resolve_link", CommandKind::Sync},
      {"watch_doc", CommandKind::Sync},       {"watch_root", CommandKind::Sync},
      {"open_print_window", CommandKind::Sync}, {"recent_list", CommandKind::Sync},
      {"recent_add", CommandKind::Sync},      {"recent_remove", CommandKind::Sync},
      {"fs_tree", CommandKind::Async},
      {"fs_read_text", CommandKind::Async},   {"fs_read_part", CommandKind::Async},
      {"fs_stat", CommandKind::Async},
      {"fs_asset", CommandKind::Async},       {"fs_search", CommandKind::Async},
      {"find_pattern", CommandKind::Async},
      {"fs_backlinks", CommandKind::Async},   {"export_html", CommandKind::Dialog},
      {"export_pdf", CommandKind::Dialog},    {"open_external", CommandKind::Dialog},
  };
  const auto table = host_commands();
  // Must stop the test on a mismatch, since the loop indexes both lists by the same position. The
  // comparison therefore fixes the table's order too.
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].first);
    EXPECT_EQ(table[i].kind, expected[i].second) << table[i].name;
  }
}

TEST(Dispatch, NamesArgumentsAndAnswers) {
  PoolHost host;
  // The folder need not exist: the descriptor is empty, and get_init answers with just the two
  // names given here.
  AppState state(std::filesystem::path("/notes"), std::string("a.md"), Fd());
  auto table = host_commands();
  // The unary plus turns a lambda without captures into a plain function pointer.
  table.push_back(command("answers_null", CommandKind::Sync, {}, +[](CommandContext&) -> Answer { return json(); }));
  table.push_back(command("throws", CommandKind::Async, {"rel"},
                          +[](CommandContext&, std::string) -> Answer { throw std::runtime_error("boom"); }));
  const Dispatcher d(std::move(table));

  struct Case {
    const char* what;
    std::string name;
    json args;
    bool accepted;
    // An accepted row sets exactly one of these two, a refused row neither. A value of json() is
    // set and means that null is the wanted answer, unlike {}, which leaves the field empty.
    std::optional<json> value;        // expected success
    std::optional<std::string> error;  // expected failure text
  };
  const json init = {{"root", "/notes"}, {"initialDoc", "a.md"}};
  // Arguments are judged by what the command takes: get_init takes none, so even a text in place
  // of the object passes. In the resolve_link row both arguments are bad, and the missing docRel
  // is reported because it comes before href.
  const Case cases[] = {
      {"unknown name", "no_such_command", json::object(), false, {}, {}},
      {"name differing in case", "get_Init", json::object(), false, {}, {}},
      {"empty name", "", json::object(), false, {}, {}},
      {"no arguments", "get_init", json::object(), true, init, {}},
      {"extra members are ignored", "get_init", {{"extra", 1}, {"path", true}}, true, init, {}},
      {"argument object that is no object", "get_init", json("text"), true, init, {}},
      {"missing argument", "open_path", json::object(), true, {},
       "invalid argument \"path\" for command open_path: expected text, missing"},
      {"wrong-typed argument", "fs_tree", {{"includeData", "yes"}}, true, {},
       "invalid argument \"includeData\" for command fs_tree: expected a boolean, found text"},
      {"null where text is wanted", "watch_doc", {{"rel", nullptr}}, true, {},
       "invalid argument \"rel\" for command watch_doc: expected text, found null"},
      {"first bad argument in parameter order", "resolve_link", {{"href", 3}}, true, {},
       "invalid argument \"docRel\" for command resolve_link: expected text, missing"},
      {"success with nothing answers null", "answers_null", json::object(), true, json(), {}},
      {"an escaping exception becomes a text", "throws", {{"rel", "a"}}, true, {},
       "internal error in throws: boom"},
  };
  for (const Case& c : cases) {
    const Outcome out = call(d, state, host, c.name, c.args);
    ASSERT_EQ(out.accepted, c.accepted) << c.what;
    // A refused call has no answer, so the checks below would read an empty optional.
    if (!c.accepted) continue;
    if (c.value) {
      ASSERT_TRUE(out.answer->ok()) << c.what << ": " << out.answer->error();
      EXPECT_EQ(out.answer->value(), *c.value) << c.what;
    } else {
      ASSERT_FALSE(out.answer->ok()) << c.what;
      EXPECT_EQ(out.answer->error(), *c.error) << c.what;
    }
  }
}

TEST(Dispatch, AsyncAnswersArriveInCompletionOrder) {
  PoolHost host;
  AppState state;
  // Static because the slow body must be free of captures to become a function pointer, and so
  // cannot reach a local promise. It is replaced on the next line because a promise can be
  // fulfilled only once, which matters if the test runs again in the same process.
  static std::promise<void> release_first;
  release_first = std::promise<void>();
  std::vector<CommandEntry> table;
  table.push_back(command("slow", CommandKind::Async, {}, +[](CommandContext&) -> Answer {
    release_first.get_future().wait();
    return json("slow");
  }));
  table.push_back(command("fast", CommandKind::Async, {}, +[](CommandContext&) -> Answer { return json("fast"); }));
  const Dispatcher d(std::move(table));

  // The pool's threads may still be returning from a callback when the test
  // ends, so what the callbacks touch lives as long as the last of them.
  struct Seen {
    std::mutex lock;
    std::vector<std::string> order;
    std::promise<void> both;
    std::promise<void> fast_done;
  };
  auto seen = std::make_shared<Seen>();
  auto both = seen->both.get_future();
  auto fast_done = seen->fast_done.get_future();
  auto record = [seen](Answer a) {
    std::lock_guard g(seen->lock);
    seen->order.push_back(a.value().get<std::string>());
    // Reached with size 2 exactly once, after the second answer; a second set_value would throw.
    if (seen->order.size() == 2) seen->both.set_value();
  };
  ASSERT_TRUE(d.dispatch({state, host}, "slow", json::object(), record));
  ASSERT_TRUE(d.dispatch({state, host}, "fast", json::object(), [seen, record](Answer a) {
    // Recorded before fast_done is fulfilled, so "fast" is already in the list when the test
    // releases the slow body.
    record(std::move(a));
    seen->fast_done.set_value();
  }));
  fast_done.wait();  // the second call finished while the first still runs
  release_first.set_value();
  both.wait();
  std::lock_guard g(seen->lock);
  EXPECT_EQ(seen->order, (std::vector<std::string>{"fast", "slow"}));
}

// Boxes nobody answers (the shell shows one link box at a time; a page can
// still ask for more, and the save dialog waits too) must leave every worker
// that reads files free.
TEST(Dispatch, DialogBodiesWaitingForTheUserLeaveTheReadsFree) {
  // Each box counts itself in, then blocks until the test sets answered, like a dialog nobody has
  // clicked. Both fields are guarded by lock.
  struct WaitingBoxes : PoolHost {
    std::mutex lock;
    std::condition_variable changed;
    int waiting = 0;
    bool answered = false;
    int message_box(const std::string&, const std::string&, const std::vector<std::string>&, int,
                    const std::string&) override {
      std::unique_lock l(lock);
      ++waiting;
      changed.notify_all();
      // Waiting gives up the lock, which lets the other boxes enter and count themselves. The
      // condition is checked again after each wake-up, since every arriving box notifies too.
      changed.wait(l, [&] { return answered; });
      --waiting;
      changed.notify_all();
      return 1;
    }
  };
  testing::TempFolder dir;
  dir.write("a.md", "# A\n");
  const auto root = std::filesystem::canonical(dir.path());
  AppState state(root, std::nullopt, open_root_folder(root).value());
  WaitingBoxes host;
  const Dispatcher d(host_commands());
  // Twice the worker pool's size.
  constexpr int kBoxes = 8;
  // PoolHost has 8 dialog threads and 4 for async work, so all 8 boxes can be open at once. Run on
  // the async workers, they would stop at 4 and the wait below would time out.
  for (int i = 0; i < kBoxes; ++i) {
    ASSERT_TRUE(d.dispatch({state, host}, "open_external", {{"url", "https://example.org/" + std::to_string(i)}},
                           [](Answer) {}));
  }
  {
    // The block ends the lock's life here. The boxes need the mutex to leave, and this thread
    // locks it again further down.
    std::unique_lock l(host.lock);
    ASSERT_TRUE(host.changed.wait_for(l, std::chrono::seconds(10), [&] { return host.waiting == kBoxes; }));
  }
  // Shared with the callback, so the promise outlives the test body if an assertion returns early.
  auto text = std::make_shared<std::promise<Answer>>();
  auto read = text->get_future();
  ASSERT_TRUE(d.dispatch({state, host}, "fs_read_text", {{"rel", "a.md"}}, [text](Answer a) { text->set_value(a); }));
  // The time limit makes a blocked read fail the test instead of hanging it.
  ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the read queued behind the boxes";
  EXPECT_EQ(read.get().value(), "# A\n");

  std::unique_lock l(host.lock);
  host.answered = true;
  host.changed.notify_all();
  // All boxes must have left before host is destroyed: the mutex and condition variable belong to
  // the derived struct and go before the pools in its base class, whose threads would still be
  // using them.
  ASSERT_TRUE(host.changed.wait_for(l, std::chrono::seconds(10), [&] { return host.waiting == 0; }));
}

}  // namespace
}  // namespace pm
