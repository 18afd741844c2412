/*
 * Runs the GTK application: it prepares GTK and the WebKit context, creates the windows, runs the
 * main loop and carries messages between pages and host. A page sends a JSON object with either
 * "cmd", passed to the registered command handler, or "shell", handled here; both answer through a
 * Reply. Events go the other way, as scripts evaluated in the open windows on the main thread. A
 * destroyed window moves from windows_ to closed_, and when none is left the loop ends.
 */
#include "app.hpp"

#include <algorithm>
#include <cstdio>

#include "assets.hpp"
#include "base/json_text.hpp"
#include "bridge.hpp"
#include "printing.hpp"

namespace shell {

std::string unknown_command_text(const std::string& name) { return "unknown command: " + name; }

// The context stays null until run() makes it, so windows can be created only after that. The
// App's destructor clears the windows in its body, before this member goes and drops its reference
// to the context.
struct App::Engine {
  WebKitWebContext* context = nullptr;
  ~Engine() {
    if (context) g_object_unref(context);
  }
};

namespace {

// A missing key, a value that is not a string and `args` that is not an object all give the
// fallback; an empty string that is present is returned as it is.
std::string text_member(const json& args, const char* key, std::string fallback = {}) {
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

std::vector<FileFilter> filters_member(const json& args) {
  std::vector<FileFilter> out;
  if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return out;
  for (const json& f : args["filters"]) {
    // Malformed parts are dropped without refusing the request: a filter without a usable
    // extension list stays, with no extensions.
    FileFilter filter{text_member(f, "name"), {}};
    if (f.is_object() && f.contains("extensions") && f["extensions"].is_array()) {
      for (const json& e : f["extensions"]) {
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      }
    }
    out.push_back(std::move(filter));
  }
  return out;
}

// The page receives null when the dialog gives no path. The reply is captured by value, so the
// answer may come after the handler has returned.
Dialogs::PathAnswer path_reply(Reply reply) {
  return [reply](std::optional<std::string> path) { reply.ok(path ? json(*path) : json(nullptr)); };
}

// For "1.4.2", index 1 gives "4". A part that is absent or empty gives "0", so that std::stoi has
// a digit to read.
std::string version_part(const std::string& version, int index) {
  int part = 0;
  std::string out;
  for (char c : version) {
    if (c == '.') {
      if (part++ == index) break;
      continue;
    }
    if (part == index) out += c;
  }
  return out.empty() ? "0" : out;
}

}  // namespace

App::App(AppConfig config) : config_(std::move(config)), engine_(std::make_unique<Engine>()) {}

// The order matters while other threads still run: the registered states own
// threads (change watchers) that call into what the hooks hold and into
// emit(), so they stop first, while all of that is still whole; then the
// hooks; the windows last, since GTK may still hold callbacks into them.
App::~App() {
  // An async command may still be reading the state or answering through the
  // hooks. Give it a moment; one that outlives it (a dialog nobody will answer
  // now) keeps all it can reach, left to the process's end.
  const bool workers_done = workers_.finish(std::chrono::seconds(2));
  // The dialog wait stands left of the || so that it takes place even when the first wait failed.
  // If either runs out, the states and the command handler move into heap objects that are never
  // freed, so the steps below do not destroy what a late worker still uses.
  if (!dialog_workers_.finish(std::chrono::seconds(2)) || !workers_done) {
    (void)new decltype(states_)(std::move(states_));
    (void)new CommandHandler(std::move(command_));
  }
  states_.clear();
  command_ = nullptr;
  window_event_ = nullptr;
  setup_ = nullptr;
  windows_.clear();
  closed_.clear();
}

void App::run_on_main(std::function<void()> task) {
  // On the thread that owns the main context the task is done when this call returns; from
  // elsewhere it runs later, so a caller must not count on its effect yet.
  if (g_main_context_is_owner(g_main_context_default())) return task();
  // Queued even while no thread runs the loop (start-up, exit): the task and
  // what it holds never run or go on the calling thread.
  auto* held = new std::function<void()>(std::move(task));
  // At default priority the tasks do not wait behind redraws, as idle ones would, and they run in
  // the order they were queued. The last argument frees the task when its source is removed,
  // whether it ran or not.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

int App::run() {
  // The window class names the desktop entry (its StartupWMClass), so that
  // docks group the windows under it and show its icon.
  g_set_prgname(config_.identifier.c_str());
  g_set_application_name(config_.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open display %s\n", config_.identifier.c_str(), display ? display : "(DISPLAY is not set)");
    return 1;
  }
  gdk_set_program_class(config_.identifier.c_str());
  if (!config_.icon_resource_path.empty()) {
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), config_.icon_resource_path.c_str());
  }
  gtk_window_set_default_icon_name(config_.identifier.c_str());
  // Dialogs that were set before run() are kept.
  if (!dialogs_) dialogs_ = native_dialogs();

  // Local storage and the rest of the web view's data persist per user.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), config_.identifier.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), config_.identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                  "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  engine_->context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The sandbox setting counts only before the first web process starts, so it must come before
  // any window is created.
  webkit_web_context_set_sandbox_enabled(engine_->context, TRUE);
  webkit_web_context_set_cache_model(engine_->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(engine_->context, config_);

  if (config_.automation) {
    webkit_web_context_set_automation_allowed(engine_->context, TRUE);
    g_signal_connect(engine_->context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* app = static_cast<App*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, app->config_.automation_name.c_str());
                       const std::string& v = app->config_.version;
                       webkit_application_info_set_version(info, std::stoi(version_part(v, 0)),
                                                           std::stoi(version_part(v, 1)),
                                                           std::stoi(version_part(v, 2)));
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          auto* app = static_cast<App*>(self);
                                          // Automation is given the first live window the
                                          // application already has, not a new one.
                                          for (auto& w : app->windows_) {
                                            if (w->is_alive()) return w->view();
                                          }
                                          return nullptr;
                                        }),
                                        app);
                     }),
                     this);
  }

  // The windows exist before the setup hook runs, so the hook can find them by label.
  for (const WindowSpec& spec : config_.windows) create_window(spec);
  if (setup_) setup_(*this);
  // With no live window left, nothing would ever quit the loop, so it is not entered.
  if (std::none_of(windows_.begin(), windows_.end(), [](auto& w) { return w->is_alive(); })) return 0;
  // gtk_main_quit is valid only inside a running loop; window_destroyed reads this flag before
  // calling it.
  looping_ = true;
  gtk_main();
  looping_ = false;
  return 0;
}

Window* App::window(const std::string& label) const {
  for (const auto& w : windows_) {
    if (w->is_alive() && w->label() == label) return w.get();
  }
  return nullptr;
}

Window* App::create_window(const WindowSpec& spec) {
  // The owner must have been created earlier, so the order of the configured windows matters. A
  // label that matches no live window gives a window without an owner.
  Window* owner = spec.owner.empty() ? nullptr : window(spec.owner);
  windows_.push_back(std::make_unique<Window>(*this, spec, engine_->context, owner ? owner->gtk() : nullptr));
  return windows_.back().get();
}

void App::emit(const std::string& event, const json& payload) {
  // The script is built on the calling thread, so the payload need not outlive the call; windows_
  // is touched only in the task on the main thread.
  std::string script = event_dispatch_script(event, pm::json_text(payload));
  run_on_main([this, script = std::move(script)] {
    for (auto& w : windows_) w->evaluate(script);
  });
}

void App::window_event(Window& window, const WindowEvent& event) {
  // The application's hook sees an event before the window's own listeners do.
  if (window_event_) window_event_(*this, window, event);
  window.notify(event);
}

void App::window_destroyed(Window& window) {
  // Sent while the window is still in windows_, so that listeners run before the list changes.
  window_event(window, {WindowEventKind::Destroyed, {}, {}});
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == &window; });
  if (it != windows_.end()) {
    // Moved, not destroyed: `window` and pointers handed out earlier stay valid until the App
    // itself goes.
    closed_.push_back(std::move(*it));
    windows_.erase(it);
  }
  if (windows_.empty() && looping_) gtk_main_quit();
}

void App::deliver_drop(Window& window, const std::vector<std::string>& paths) {
  // A page that has not set up __PM_HOST__ ignores the drop, as the && stops there.
  window.evaluate("window.__PM_HOST__&&window.__PM_HOST__.__drop(" +
                  pm::json_text(json(paths)) + ");");
}

void App::handle_page_message(Window& window, const std::string& message, Reply reply) {
  const json msg = json::parse(message, nullptr, false);
  if (!msg.is_object()) return reply.fail(kMalformedMessageText);
  // `args` may be left out; handlers then get an empty object.
  const json args = msg.contains("args") ? msg["args"] : json::object();
  if (msg.contains("cmd") && msg["cmd"].is_string()) {
    const std::string name = msg["cmd"].get<std::string>();
    // A false return means the handler does not know the name, and the failure is then answered
    // here. A handler that returns true has taken over the reply.
    if (!command_ || !command_(*this, window.label(), name, args, reply)) reply.fail(unknown_command_text(name));
    return;
  }
  if (msg.contains("shell") && msg["shell"].is_string()) {
    return handle_shell_operation(window, msg["shell"].get<std::string>(), args, std::move(reply));
  }
  reply.fail(kMalformedMessageText);
}

void App::handle_shell_operation(Window& window, const std::string& op, const json& args, Reply reply) {
  if (op == "open_folder") {
    dialogs_->open_folder(window.gtk(), text_member(args, "title", "Open folder"), path_reply(reply));
  } else if (op == "open_file") {
    dialogs_->open_file(window.gtk(), text_member(args, "title", "Open file"), filters_member(args),
                        path_reply(reply));
  } else if (op == "save_file") {
    dialogs_->save_file(window.gtk(), text_member(args, "title", "Save"), text_member(args, "defaultName"),
                        /*folder=*/{}, filters_member(args), path_reply(reply));
  } else if (op == "message") {
    MessageBoxSpec spec{text_member(args, "title"), text_member(args, "text"), {}, 0, {}};
    if (args.is_object() && args.contains("buttons") && args["buttons"].is_array()) {
      for (const json& b : args["buttons"]) {
        if (b.is_string()) spec.buttons.push_back(b.get<std::string>());
      }
    }
    // A message box needs at least one button to be answered; the reply carries the index of the
    // chosen one.
    if (spec.buttons.empty()) spec.buttons.push_back("OK");
    if (args.is_object() && args.contains("defaultButton") && args["defaultButton"].is_number_integer()) {
      spec.default_button = args["defaultButton"].get<int>();
    }
    dialogs_->message(window.gtk(), spec, [reply](int index) { reply.ok(index); });
  } else if (op == "set_zoom") {
    // The interface scale goes through the view's own zoom, so that layout
    // measurements inside the page stay in CSS pixels.
    double level = 1.0;
    if (args.is_object() && args.contains("level") && args["level"].is_number()) level = args["level"].get<double>();
    // Both ends are allowed: 0.25 and 5.0 pass, 0.2 is refused. A level that is missing or not a
    // number leaves the default of 1.0, which resets the zoom.
    if (!(level >= 0.25 && level <= 5.0)) return reply.fail("zoom level out of range");
    webkit_web_view_set_zoom_level(window.view(), level);
    reply.ok(nullptr);
  } else if (op == "set_title") {
    window.set_title(text_member(args, "title"));
    reply.ok(nullptr);
  } else if (op == "print") {
    // Answered before the dialog shows: the page waits for nothing.
    reply.ok(nullptr);
    print_page(*this, window.label());
  } else if (op == "close_window") {
    // Answered first, since the page that waits for the reply goes with the window.
    reply.ok(nullptr);
    std::string label = window.label();
    // The task holds the label, not the window, and looks it up again when it runs; if the window
    // has closed by then, nothing happens.
    run_on_main([this, label] {
      if (Window* w = this->window(label)) w->close();
    });
  } else {
    reply.fail("unknown shell operation: " + op);
  }
}

}  // namespace shell
