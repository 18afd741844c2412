// The shell's teardown order, on a real App that is built and destroyed but
// never started (no display needed). A state may run a thread that calls into
// what a hook holds (the change watchers call into the host services the
// command handler owns), so the states must be gone before the hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"

namespace {

// What happened, in order, from any thread.
class Log {
 public:
  void add(std::string line) {
    std::lock_guard lock(lock_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

class Recorder {
 public:
  Recorder(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  ~Recorder() { log_.add(name_); }

 private:
  Log& log_;
  std::string name_;
};

TEST(AppTeardown, ManagedStatesGoBeforeWhatTheHooksHold) {
  Log log;
  {
    shell::App app(shell::AppConfig{});
    app.manage(std::make_shared<Recorder>(log, "state"));
    auto services = std::make_shared<Recorder>(log, "command handler's services");
    app.on_command([services](shell::App&, const std::string&, const std::string&, shell::json, shell::Reply) {
      return false;
    });
    auto geometry = std::make_shared<Recorder>(log, "window event hook's capture");
    app.on_window_event([geometry](shell::App&, shell::Window&, const shell::WindowEvent&) {});
  }
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "state");
  // The hooks may go in either order, each once, after it.
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"state", "command handler's services", "window event hook's capture"}));
}

// A command still running at exit, on the worker pool or on the dialogs'
// own, reads the state and answers through the command handler: both go only
// once it is done, the state first.
class AppTeardownRunning : public testing::TestWithParam<bool> {};

TEST_P(AppTeardownRunning, CommandFinishesBeforeTheStateGoesAndTheStateBeforeTheHooks) {
  const bool dialog = GetParam();
  Log log;
  {
    shell::App app(shell::AppConfig{});
    app.manage(std::make_shared<Recorder>(log, "state"));
    auto services = std::make_shared<Recorder>(log, "command handler's services");
    app.on_command([services](shell::App&, const std::string&, const std::string&, shell::json, shell::Reply) {
      return false;
    });
    std::promise<void> started;
    auto command = [&log, &started] {
      started.set_value();
      // A slow command: a walk of a large folder, a box answered late.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      log.add("command done");
    };
    if (dialog) {
      app.run_dialog(command);
    } else {
      app.run_async(command);
    }
    started.get_future().wait();
  }
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"command done", "state", "command handler's services"}));
}

INSTANTIATE_TEST_SUITE_P(Pools, AppTeardownRunning, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Dialog" : "Async"; });

}  // namespace
