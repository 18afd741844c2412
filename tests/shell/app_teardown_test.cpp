// The shell's teardown order, on a real App that is built and destroyed but
// never started (no display needed). A state may run a thread that calls into
// what a hook holds (the change watchers call into the host services the
// command handler owns), so the states must be gone before the hooks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace {

class Recorder {
 public:
  Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  ~Recorder() { log_.push_back(name_); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

TEST(AppTeardown, ManagedStatesGoBeforeWhatTheHooksHold) {
  std::vector<std::string> log;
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
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "state");
}

}  // namespace
