/*
 * Centres the main window before showing it, if it exists.
 */
#include "setup.hpp"

namespace pm {

void setup_main_window(shell::App& app) {
  shell::Window* main = app.window("main");
  if (!main) return;
  main->center();
  main->show();
}

}  // namespace pm
