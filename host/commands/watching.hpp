#pragma once
#include "dispatch.hpp"
#include "watch/inotify_watcher.hpp"

namespace pm {
Answer watch_doc(CommandContext& ctx, std::string rel);
Answer watch_root(CommandContext& ctx);
// The root watcher's handler: structure changes become "tree-changed", files
// written in place "files-changed"; the
// first folder left unwatched by the watch limit becomes one note.
ChangeHandler tree_change_handler(HostServices& host, std::filesystem::path root);
}  // namespace pm
