#include "watching.hpp"

#include "fsbroker/broker_error.hpp"
#include "fsbroker/confine.hpp"
#include "watch/inotify_watcher.hpp"

namespace pm {

Answer watch_doc(CommandContext& ctx, std::string rel) {
  std::filesystem::path file;
  {
    std::lock_guard lock(ctx.state.root_lock);
    if (!ctx.state.root) return fail(broker_error::kNoRoot);
    auto confined = confine_rel(*ctx.state.root, rel);
    if (!confined) return confined.failure();
    file = std::move(confined).value();
  }
  HostServices* host = &ctx.host;
  auto watcher = InotifyWatcher::watch_file(file, [host](const ChangeNotice& n) {
    if (n.error) return;
    if (n.kind == ChangeKind::Created || n.kind == ChangeKind::ModifiedName || n.kind == ChangeKind::ModifiedOther) {
      host->emit("doc-changed", nullptr);
    }
  });
  if (!watcher) return watcher.failure();
  std::lock_guard lock(ctx.state.doc_watcher_lock);
  ctx.state.doc_watcher = std::move(watcher).value();
  return json(nullptr);
}

Answer watch_root(CommandContext& ctx) {
  std::filesystem::path root;
  {
    std::lock_guard lock(ctx.state.root_lock);
    if (!ctx.state.root) return fail(broker_error::kNoRoot);
    root = *ctx.state.root;
  }
  HostServices* host = &ctx.host;
  auto watcher = InotifyWatcher::watch_tree(root, [host](const ChangeNotice& n) {
    if (n.error) return;
    // Editing a document never refreshes the tree.
    if (n.kind == ChangeKind::Created || n.kind == ChangeKind::Removed || n.kind == ChangeKind::ModifiedName) {
      host->emit("tree-changed", nullptr);
    }
  });
  if (!watcher) return watcher.failure();
  std::lock_guard lock(ctx.state.root_watcher_lock);
  ctx.state.root_watcher = std::move(watcher).value();
  return json(nullptr);
}

}  // namespace pm
