/*
 * Restores the main window's placement at start and tracks it until the window is asked to close.
 * Setup applies the stored size, position and maximised state before showing the window. Later
 * move and resize events put the latest unmaximised geometry in the shared state under its lock,
 * and a close request saves that geometry with the current maximised flag.
 */
#include "app/main_window_geom.hpp"

#include "settings/window_geom.hpp"

namespace pm {

static std::vector<MonitorRect> monitor_rects(const shell::Window& window) {
  std::vector<MonitorRect> out;
  for (const shell::Rect& r : window.monitors()) out.push_back({r.x, r.y, r.width, r.height});
  return out;
}

void setup_main_window(shell::App& app) {
  shell::Window* main = app.window("main");
  if (!main) return;
  const std::optional<WindowGeom> saved = load_window_state();
  if (!saved) {
    main->center();
  } else {
    // The size is kept even if the saved position fails the visibility test below; only the
    // position falls back to centring.
    main->set_inner_size({static_cast<int>(saved->width), static_cast<int>(saved->height)});
    if (geometry_visible(*saved, monitor_rects(*main))) {
      main->set_outer_position({saved->x, saved->y});
    } else {
      main->center();
    }
    if (saved->maximized) main->maximize();
  }
  main->show();
}

static std::optional<WindowGeom> current_geometry(const shell::Window& window, bool maximized) {
  const auto pos = window.outer_position();
  if (!pos) return std::nullopt;
  const shell::Size size = window.inner_size();
  return WindowGeom{pos->x, pos->y, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height),
                    maximized};
}

void handle_window_event(AppState& state, shell::Window& window, const shell::WindowEvent& event) {
  if (window.label() != "main") return;
  switch (event.kind) {
    case shell::WindowEventKind::Moved:
    case shell::WindowEventKind::Resized: {
      // Maximised bounds are not recorded, so last_geometry stays the size to return to when the
      // window is unmaximised.
      if (window.is_maximized()) return;
      if (auto geom = current_geometry(window, false)) {
        std::lock_guard lock(state.last_geometry_lock);
        state.last_geometry = geom;
      }
      return;
    }
    case shell::WindowEventKind::CloseRequested: {
      const bool maximized = window.is_maximized();
      std::optional<WindowGeom> geom;
      {
        std::lock_guard lock(state.last_geometry_lock);
        geom = state.last_geometry;
      }
      if (geom) {
        geom->maximized = maximized;
      } else {
        // No move or resize was recorded, so the window is measured now.
        geom = current_geometry(window, maximized);
      }
      if (geom) (void)save_window_state(*geom);  // best effort: the window closes regardless
      return;
    }
    case shell::WindowEventKind::Destroyed:
      return;
  }
}

}  // namespace pm
