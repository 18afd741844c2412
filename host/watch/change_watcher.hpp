#pragma once

namespace pm {

// A running file-system watcher. Destroying it stops its thread and closes
// its descriptor, which is how AppState replaces one watcher by another.
class ChangeWatcher {
 public:
  virtual ~ChangeWatcher() = default;
};

}  // namespace pm
