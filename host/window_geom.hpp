#pragma once
#include <cstdint>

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

}  // namespace pm
