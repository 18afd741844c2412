#pragma once
// The process's shared state. One lock per field; the only code that holds
// two at once takes the root lock before the initial-document lock.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/fd.hpp"
#include "fsbroker/files.hpp"
#include "watch/change_watcher.hpp"
#include "settings/window_geom.hpp"

namespace pm {

struct AppState {
  // Canonical path of the confined folder; once held it never changes. It is
  // the text shown and compared; `root_fd`, held under the same lock, is the
  // folder itself, opened when the root was set (start-up scan, open_path)
  // and closed only when the process ends: every broker open happens beneath
  // it, so a folder or link put at the root's path later is never entered.
  //
  // The broker commands hold the root lock for their whole body, so that
  // they run one at a time (two folder walks at once would each take every
  // reader and hold twice the memory). Everything else only reads the root:
  // once `root_held` is set (after `root` and `root_fd`, which are then
  // never written again) it reads them without the lock, through root_of,
  // and so never waits for a folder walk.
  std::mutex root_lock;
  std::optional<std::filesystem::path> root;
  Fd root_fd;
  std::atomic<bool> root_held{false};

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
      : root(std::move(r)), root_fd(std::move(fd)), root_held(root.has_value()), initial_doc(std::move(doc)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
};

// The root as a command that only reads it sees it, or nothing while no
// folder is open. Without the lock once the root is held; before that the
// lock is taken only to look (a broker command without a root answers at
// once). What it answers stays valid: a root once set is never changed.
inline std::optional<RootRef> root_of(AppState& state) {
  if (state.root_held.load(std::memory_order_acquire)) return RootRef{*state.root, state.root_fd.get()};
  std::lock_guard lock(state.root_lock);
  if (!state.root) return std::nullopt;
  return RootRef{*state.root, state.root_fd.get()};
}

}  // namespace pm
