#pragma once
// The main window's placement between runs, in window-state.json.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../result.hpp"
#include "../window_geom.hpp"

namespace pm {

struct MonitorRect {
  int64_t x = 0, y = 0, width = 0, height = 0;
};

std::optional<WindowGeom> parse_window_state(std::string_view text);
std::string format_window_state(const WindowGeom& geom);

// Enough of the rectangle lies on some monitor to grab it: 80 px across and
// 30 px down.
bool geometry_visible(const WindowGeom& geom, const std::vector<MonitorRect>& monitors);

std::optional<WindowGeom> load_window_state();
Result<Unit> save_window_state(const WindowGeom& geom);

}  // namespace pm
