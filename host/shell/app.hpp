#pragma once
// The web view application shell: windows from a configuration and at run
// time, a state registry, a setup hook, a window-event hook, the named
// command bridge, events to every page, a worker pool and dialogs.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "config.hpp"
#include "dialogs.hpp"
#include "window.hpp"
#include "base/worker_pool.hpp"

namespace shell {

using json = nlohmann::ordered_json;

enum class WindowEventKind { Moved, Resized, CloseRequested, Destroyed };

struct WindowEvent {
  WindowEventKind kind;
  Point position;  // Moved: new outer position, physical pixels
  Size size;       // Resized: new inner size, physical pixels
};

// The answer to one command call; may be given from any thread, reaches the
// page on the user-interface thread, and only the first answer counts.
class Reply {
 public:
  struct Target;
  explicit Reply(std::shared_ptr<Target> target) : target_(std::move(target)) {}
  void ok(const json& value) const;
  // A value written as text already (pm::written_json) goes to the engine
  // as those bytes, without a copy on the way.
  void ok(json&& value) const;
  void fail(const std::string& text) const;

 private:
  std::shared_ptr<Target> target_;
};

class App;
using SetupHook = std::function<void(App&)>;
using WindowEventHook = std::function<void(App&, Window&, const WindowEvent&)>;
// Answers false to decline the call; the shell then answers it as unknown.
using CommandHandler =
    std::function<bool(App&, const std::string& window_label, const std::string& name, json args, Reply reply)>;

std::string unknown_command_text(const std::string& name);

class App {
 public:
  explicit App(AppConfig config);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void set_dialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }
  // The App owns what it manages and destroys it first, before the hooks, so
  // a thread that a state runs never outlives what it calls into. Hooks reach
  // a state through state<T>() or a plain pointer; one that kept its own
  // share would keep the state alive past that point.
  template <typename T>
  void manage(std::shared_ptr<T> value) {
    states_[std::type_index(typeid(T))] = std::move(value);
  }
  template <typename T>
  T* state() const {
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  void on_setup(SetupHook hook) { setup_ = std::move(hook); }
  void on_window_event(WindowEventHook hook) { window_event_ = std::move(hook); }
  void on_command(CommandHandler handler) { command_ = std::move(handler); }

  // Creates the configured windows, runs the setup hook and the event loop
  // until the last window has closed. Non-zero when the shell cannot start.
  int run();

  const AppConfig& config() const { return config_; }
  Dialogs& dialogs() { return *dialogs_; }
  Window* window(const std::string& label) const;
  Window* create_window(const WindowSpec& spec);

  // Callable from any thread.
  void emit(const std::string& event, const json& payload);
  void run_async(std::function<void()> task) { workers_.submit(std::move(task)); }
  // For a task that waits for the user: the worker pool stays free for reads.
  void run_dialog(std::function<void()> task) { dialog_workers_.submit(std::move(task)); }
  // At once on the user-interface thread while the loop runs; queued for it
  // from anywhere else.
  static void run_on_main(std::function<void()> task);

  // Used by the window and bridge code.
  void window_event(Window& window, const WindowEvent& event);
  void window_destroyed(Window& window);
  void handle_page_message(Window& window, const std::string& message, Reply reply);
  void deliver_drop(Window& window, const std::vector<std::string>& paths);

 private:
  struct Engine;
  void handle_shell_operation(Window& window, const std::string& op, const json& args, Reply reply);

  AppConfig config_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Dialogs> dialogs_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  SetupHook setup_;
  WindowEventHook window_event_;
  CommandHandler command_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<std::unique_ptr<Window>> closed_;  // kept until exit: GTK may still hold callbacks
  bool looping_ = false;
  pm::WorkerPool workers_{4};
  // A box per window at a time, and the save dialog, which is modal: two
  // threads leave one free to bring an open box to the front.
  pm::WorkerPool dialog_workers_{2};
};

}  // namespace shell
