#pragma once
// The process's shared state. One lock per field; the only code that holds
// two at once takes the root lock before the initial-document lock.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/fd.hpp"
#include "watch/change_watcher.hpp"
#include "settings/window_geom.hpp"

namespace pm {

struct AppState {
  // Canonical path of the confined folder; once held it never changes. It is
  // the text shown and compared; `root_fd`, held under the same lock, is the
  // folder itself, opened when the root was set (start-up scan, open_path)
  // and closed only when the process ends: every broker open happens beneath
  // it, so a folder or link put at the root's path later is never entered.
  std::mutex root_lock;
  std::optional<std::filesystem::path> root;
  Fd root_fd;

  std::mutex initial_doc_lock;
  std::optional<std::string> initial_doc;  // bare name relative to root

  std::mutex doc_watcher_lock;
  std::unique_ptr<ChangeWatcher> doc_watcher;

  std::mutex root_watcher_lock;
  std::unique_ptr<ChangeWatcher> root_watcher;

  std::mutex last_geometry_lock;
  std::optional<WindowGeom> last_geometry;

  AppState() = default;
  // `fd` is the descriptor open_root_folder gave for `r`.
  AppState(std::optional<std::filesystem::path> r, std::optional<std::string> doc, Fd fd)
      : root(std::move(r)), root_fd(std::move(fd)), initial_doc(std::move(doc)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
};

}  // namespace pm
