// Start-up: scan the command line, build the shared state, register
// everything with the shell and hand control to it.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/app_config.hpp"
#include "commands/dispatch.hpp"
#include "fsbroker/walk.hpp"
#include "app/host_services_adapter.hpp"
#include "app/main_window_geom.hpp"
#include "app/startup_scan.hpp"
#include "settings/config_folder.hpp"

int main(int argc, char** argv) {
  pm::share_heaps();
  pm::set_aside_unusable_config_home();
  const std::vector<std::string> args(argv + 1, argv + argc);
  pm::StartupChoice start = pm::scan_arguments(args);
  const pm::LaunchOptions options = pm::launch_options(args, std::getenv(pm::kPrintToPdfVariable));

  shell::App app(pm::app_config(options));
  app.set_dialogs(options.dialog_answers.empty() ? shell::native_dialogs()
                                                 : shell::scripted_dialogs(options.dialog_answers));
  // The app alone owns the state, so that its watchers stop before the
  // services they emit into go; the hooks only point at it.
  auto owned = std::make_shared<pm::AppState>(start.root, start.initial_doc, std::move(start.root_fd));
  pm::AppState* state = owned.get();
  app.manage(std::move(owned));
  app.on_setup(pm::setup_main_window);
  app.on_window_event([state](shell::App&, shell::Window& window, const shell::WindowEvent& event) {
    pm::handle_window_event(*state, window, event);
  });

  auto services = std::make_shared<pm::ShellHostServices>(app);
  auto dispatcher = std::make_shared<pm::Dispatcher>(pm::host_commands());
  app.on_command([state, services, dispatcher](shell::App&, const std::string& label, const std::string& name,
                                               nlohmann::ordered_json args, shell::Reply reply) {
    return dispatcher->dispatch({*state, *services, {}, label}, name, std::move(args), [reply](pm::Answer answer) {
      if (answer) {
        reply.ok(std::move(*answer));
      } else {
        reply.fail(answer.error());
      }
    });
  });

  if (app.run() != 0) {
    std::fputs("error while running parchlet-markdown\n", stderr);
    return 1;
  }
  return 0;
}
