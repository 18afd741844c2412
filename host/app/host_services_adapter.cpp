#include "app/host_services_adapter.hpp"

#include <gio/gio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>

#include "pdf/pdf_finish.hpp"
#include "shell/printing.hpp"

namespace pm {

namespace {

// Runs `start` on the user-interface thread and waits on this worker thread
// until it calls back; the dialogs it opens keep the window painting.
template <typename T>
T wait_on_main(std::function<void(std::function<void(T)>)> start) {
  // Shared because std::function needs callbacks that can be copied and a promise can only be
  // moved. The callback must run exactly once: a second value would throw, and none would leave
  // the caller waiting.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  shell::App::run_on_main([start = std::move(start), promise] {
    start([promise](T value) { promise->set_value(std::move(value)); });
  });
  return future.get();
}

static_assert(shell::kBoxAlreadyOpen == kBoxAlreadyOpen);

GtkWindow* parent_window(shell::App& app) {
  shell::Window* main = app.window("main");
  return main ? main->gtk() : nullptr;
}

// A save dialog asked for while the print window is open belongs to it: the
// main window takes no input then.
GtkWindow* save_parent(shell::App& app) {
  shell::Window* print = app.window("print");
  return print ? print->gtk() : parent_window(app);
}

}  // namespace

Result<void> ShellHostServices::open_print_window(const std::string& init_script) {
  if (shell::Window* existing = app_.window("print")) {
    existing->focus();
    return {};
  }
  shell::Window* main = app_.window("main");
  shell::WindowSpec spec;
  spec.label = "print";
  spec.page = "print.html";
  spec.title = "Print";
  spec.width = 920;
  spec.height = 1040;
  spec.min_width = 420;
  spec.min_height = 400;
  spec.owner = main ? "main" : "";
  spec.init_script = init_script;
  shell::Window* print = app_.create_window(spec);
  if (!main) return {};
  main->set_enabled(false);
  // Closing the print window by any means ends the modal state.
  print->add_event_listener([app = &app_](const shell::WindowEvent& e) {
    if (e.kind != shell::WindowEventKind::CloseRequested && e.kind != shell::WindowEventKind::Destroyed) return;
    if (shell::Window* m = app->window("main")) {
      m->set_enabled(true);
      m->focus();
    }
  });
  return {};
}

std::optional<std::string> ShellHostServices::save_dialog(const std::string& proposed_name, const std::string& folder,
                                                          const std::vector<FileTypeFilter>& filters) {
  std::vector<shell::FileFilter> shell_filters;
  for (const FileTypeFilter& f : filters) shell_filters.push_back({f.name, f.extensions});
  return wait_on_main<std::optional<std::string>>([this, proposed_name, folder, shell_filters](auto done) {
    const std::string title = shell_filters.empty() ? "Export" : "Export " + shell_filters.front().name;
    app_.dialogs().save_file(save_parent(app_), title, proposed_name, folder, shell_filters, std::move(done));
  });
}

Result<void> ShellHostServices::export_pdf(const std::string& window, const std::string& path,
                                          const PdfExport& job) {
  // The engine prints beside the chosen file; the finished copy is renamed
  // over it, so that a failure anywhere leaves what was there.
  const std::string printed = path + ".printed";
  const std::string failure = wait_on_main<std::string>([this, window, printed, job](auto done) {
    shell::print_page_to_pdf(app_, window, printed, {job.letter, job.margin_mm}, std::move(done));
  });
  if (!failure.empty()) return fail(failure);
  const std::string finished = path + ".part";
  auto made = finish_pdf(printed, finished, job.finish);
  std::remove(printed.c_str());
  if (!made) {
    std::remove(finished.c_str());
    return made.failure();
  }
  if (std::rename(finished.c_str(), path.c_str()) != 0) {
    std::string text = std::strerror(errno);
    std::remove(finished.c_str());
    return fail(text);
  }
  return {};
}

int ShellHostServices::message_box(const std::string& title, const std::string& text,
                                   const std::vector<std::string>& buttons, int default_button,
                                   const std::string& group) {
  return wait_on_main<int>([this, title, text, buttons, default_button, group](auto done) {
    app_.dialogs().message(parent_window(app_), {title, text, buttons, default_button, group}, std::move(done));
  });
}

Result<void> ShellHostServices::open_uri(const std::string& uri) {
  // The address goes to the desktop's handler as one item; no shell parses it.
  return wait_on_main<Result<void>>([uri](auto done) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return done({});
    std::string text = error ? error->message : "the browser could not be started";
    g_clear_error(&error);
    done(fail(std::move(text)));
  });
}

}  // namespace pm
