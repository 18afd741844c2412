#pragma once
// The process's shared state. One lock per field; the only code that holds
// two at once takes the root lock before the initial-document lock.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "watch/change_watcher.hpp"
#include "settings/window_geom.hpp"

namespace pm {

struct AppState {
  // Canonical path of the confined folder; once held it never changes.
  std::mutex root_lock;
  std::optional<std::filesystem::path> root;

  std::mutex initial_doc_lock;
  std::optional<std::string> initial_doc;  // bare name relative to root

  std::mutex doc_watcher_lock;
  std::unique_ptr<ChangeWatcher> doc_watcher;

  std::mutex root_watcher_lock;
  std::unique_ptr<ChangeWatcher> root_watcher;

  std::mutex last_geometry_lock;
  std::optional<WindowGeom> last_geometry;

  AppState() = default;
  AppState(std::optional<std::filesystem::path> r, std::optional<std::string> doc)
      : root(std::move(r)), initial_doc(std::move(doc)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
};

}  // namespace pm
