#include "watching.hpp"

#include <fcntl.h>

#include "commands/host_events.hpp"
#include "fsbroker/broker_error.hpp"
#include "fsbroker/confine.hpp"
#include "fsbroker/files.hpp"
#include "watch/inotify_watcher.hpp"

namespace pm {

static std::string watch_limit_note(const std::filesystem::path& root, const std::filesystem::path& folder) {
  return "Too many folders to watch: changes below " + relative_form(root, folder) + " are not noticed";
}

// inotify takes paths, and the root's path may by now name another folder:
// watches are set through the descriptor held since the root was chosen, so
// they land in the folder every other command reads. Without a descriptor
// (tests that set a bare path) the path is all there is.
static std::filesystem::path watch_path(const RootRef& root) {
  if (root.fd < 0) return root.path;
  // The final "." lets the watch follow the descriptor's link without
  // following any link of the folder's own.
  return std::filesystem::path("/proc/self/fd") / std::to_string(root.fd) / ".";
}

ChangeHandler tree_change_handler(HostServices& host, std::filesystem::path root) {
  return [host = &host, root = std::move(root)](const ChangeNotice& n) {
    if (n.unwatched) host->emit(host_event::kWatchLimit, watch_limit_note(root, *n.unwatched));
    if (n.error) return;
    // Editing a document never refreshes the tree.
    if (n.kind == ChangeKind::Created || n.kind == ChangeKind::Removed || n.kind == ChangeKind::ModifiedName) {
      host->emit(host_event::kTreeChanged, nullptr);
    }
    if (n.written) host->emit(host_event::kFilesChanged, nullptr);
  };
}

Answer watch_doc(CommandContext& ctx, std::string rel) {
  std::filesystem::path file;
  Fd folder;  // the document's folder, held until its watch is set
  {
    // Not behind the root lock: a backlink scan of a large folder holds it
    // for a whole walk, and this command runs on the window's thread.
    const auto held = root_of(ctx.state);
    if (!held) return fail(broker_error::kNoRoot);
    const RootRef& root = *held;
    const std::string below(below_root(root.path, TRY(confine_rel(root, rel))));
    if (root.fd < 0) {
      file = watch_path(root) / below;
    } else {
      // Through the document's own folder, opened beneath the root, so that
      // a document however far below the root (past PATH_MAX) is watched.
      const std::size_t slash = below.rfind('/');
      const std::string dir = slash == std::string::npos ? std::string() : below.substr(0, slash);
      const int fd = open_beneath(root.fd, dir, O_PATH | O_DIRECTORY);
      if (fd < 0) return fail(open_failure_text(fd));
      folder = Fd(fd);
      file = std::filesystem::path("/proc/self/fd") / std::to_string(fd) / below.substr(slash + 1);
    }
  }
  HostServices* host = &ctx.host;
  ChangeHandler on_change = [host](const ChangeNotice& n) {
    if (n.error) return;
    if (n.kind == ChangeKind::Created || n.kind == ChangeKind::ModifiedName || n.kind == ChangeKind::ModifiedOther) {
      host->emit(host_event::kDocChanged, nullptr);
    }
  };
  auto watcher = TRY(InotifyWatcher::watch_file(file, std::move(on_change)));
  std::lock_guard lock(ctx.state.doc_watcher_lock);
  ctx.state.doc_watcher = std::move(watcher);
  return json(nullptr);
}

Answer watch_root(CommandContext& ctx) {
  const auto held = root_of(ctx.state);
  if (!held) return fail(broker_error::kNoRoot);
  const std::filesystem::path root = watch_path(*held);
  auto watcher = TRY(InotifyWatcher::watch_tree(root, tree_change_handler(ctx.host, root)));
  std::lock_guard lock(ctx.state.root_watcher_lock);
  ctx.state.root_watcher = std::move(watcher);
  return json(nullptr);
}

}  // namespace pm
