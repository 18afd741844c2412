/*
 * Stores the main window's placement as JSON and judges whether a rectangle can still be reached
 * on the present monitors. Loading gives nothing for a missing folder, an unreadable file or a bad
 * member alike, so a first run and a damaged file look the same to the caller. It does not check
 * visibility: geometry_visible is a separate step.
 */
#include "settings/window_geom.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "config_folder.hpp"

namespace pm {

using json = nlohmann::json;

// Refuses a value that does not fit T instead of letting it wrap: for a uint32_t, both -1 and
// 4294967296 give nothing, and so does 800.0, which is not an integer in JSON terms. The unsigned
// test comes first because is_number_integer is true for unsigned values too.
template <typename T>
static std::optional<T> integer_member(const json& doc, const char* key) {
  if (!doc.contains(key)) return std::nullopt;
  const json& v = doc[key];
  if (v.is_number_unsigned()) {
    const auto n = v.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<int64_t>();
    if (n < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        n > static_cast<int64_t>(std::numeric_limits<T>::max())) {
      return std::nullopt;
    }
    return static_cast<T>(n);
  }
  return std::nullopt;
}

std::optional<WindowGeom> parse_window_state(std::string_view text) {
  const json doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto x = integer_member<int32_t>(doc, "x");
  const auto y = integer_member<int32_t>(doc, "y");
  const auto w = integer_member<uint32_t>(doc, "width");
  const auto h = integer_member<uint32_t>(doc, "height");
  if (!x || !y || !w || !h || !doc.contains("maximized") || !doc["maximized"].is_boolean()) return std::nullopt;
  return WindowGeom{*x, *y, *w, *h, doc["maximized"].get<bool>()};
}

std::string format_window_state(const WindowGeom& g) {
  nlohmann::ordered_json doc;
  doc["x"] = g.x;
  doc["y"] = g.y;
  doc["width"] = g.width;
  doc["height"] = g.height;
  doc["maximized"] = g.maximized;
  return doc.dump(2) + "\n";
}

bool geometry_visible(const WindowGeom& g, const std::vector<MonitorRect>& monitors) {
  // Widened to 64 bits, since x + width can pass the 32-bit range.
  const int64_t x = g.x, y = g.y, w = g.width, h = g.height;
  return std::any_of(monitors.begin(), monitors.end(), [&](const MonitorRect& m) {
    // The overlap is negative when the two lie apart. On a monitor from 0 to 1920, a window at x
    // 1900 and 800 wide overlaps by 1920 - 1900 = 20, too little. Both limits must hold on the
    // same monitor.
    const int64_t across = std::min(m.x + m.width, x + w) - std::max(x, m.x);
    const int64_t down = std::min(m.y + m.height, y + h) - std::max(y, m.y);
    return across >= 80 && down >= 30;
  });
}

std::optional<WindowGeom> load_window_state() {
  auto folder = config_folder();
  if (!folder) return std::nullopt;
  const auto text = read_small_file(*folder / "window-state.json");
  if (!text) return std::nullopt;
  return parse_window_state(*text);
}

Result<void> save_window_state(const WindowGeom& geom) {
  return write_file_atomic(TRY(config_folder()) / "window-state.json", format_window_state(geom));
}

}  // namespace pm
