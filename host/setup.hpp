#pragma once
#include "shell/app.hpp"

namespace pm {
// Places and shows the main window once the shell has created it.
void setup_main_window(shell::App& app);
}  // namespace pm
