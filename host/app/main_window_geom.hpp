#pragma once
// The main window's placement: restored once at start, recorded while it
// moves, saved when it is asked to close.
#include "commands/app_state.hpp"
#include "shell/app.hpp"

namespace pm {

// The setup step: size, then position when it is still visible, else
// centred, then maximised; the window is shown in every case.
void setup_main_window(shell::App& app);

void handle_window_event(AppState& state, shell::Window& window, const shell::WindowEvent& event);

}  // namespace pm
