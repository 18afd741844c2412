#pragma once
// The main window's placement between runs, in window-state.json.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pm {

// Position and size of the main window in physical pixels, as stored in
// window-state.json and in AppState::last_geometry.
struct WindowGeom {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool maximized = false;
};

struct MonitorRect {
  int64_t x = 0, y = 0, width = 0, height = 0;
};

std::optional<WindowGeom> parse_window_state(std::string_view text);
std::string format_window_state(const WindowGeom& geom);

// Enough of the rectangle lies on some monitor to grab it: 80 px across and
// 30 px down.
bool geometry_visible(const WindowGeom& geom, const std::vector<MonitorRect>& monitors);

std::optional<WindowGeom> load_window_state();
Result<void> save_window_state(const WindowGeom& geom);

}  // namespace pm
