#include "tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "files.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "walk.hpp"

namespace pm {

namespace fs = std::filesystem;

namespace {

// `rel` is the folder's root-relative path, "" or ending in "/".
std::vector<TreeNode> tree_walk(int dir_fd, const FolderListing& listing, const std::string& rel, int depth,
                                bool include_data, unsigned threads, UnreadableFolders& unreadable) {
  std::vector<TreeNode> out;
  std::vector<TreeNode> folders(listing.folders.size());
  // A folder entered at the depth limit is treated as empty: not even listed.
  if (depth + 1 < kMaxWalkDepth) {
    for_each_subfolder(dir_fd, rel, listing.folders, include_data, threads, &unreadable,
                       [&](std::size_t k, const ListedFolder& sub) {
                         const FolderEntry& f = listing.folders[k];
                         std::string child_rel = rel + f.name();
                         auto children = tree_walk(sub.fd.get(), sub.listing, child_rel + "/", depth + 1,
                                                   include_data, 1, unreadable);
                         folders[k] = TreeNode{f.name(), std::move(child_rel), true, std::nullopt, std::move(children)};
                       });
  }
  // Bottom-up pruning: a folder with nothing listed below it is left out.
  for (TreeNode& f : folders)
    if (!f.children.empty()) out.push_back(std::move(f));
  for (const FolderEntry& f : listing.files) {
    // Linux listings carry no times, so each listed file costs one status
    // query; it also drops an entry that vanished or changed kind meanwhile.
    struct stat st;
    if (::fstatat(dir_fd, f.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back(TreeNode{f.name(), rel + f.name(), false, millis_since_epoch(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), {}});
  }
  return out;
}

}  // namespace

Result<FolderTree> fs_tree(const RootRef& root, bool include_data, unsigned threads) {
  UnreadableFolders unreadable;
  FolderTree node;
  if (auto top = list_root(root, include_data, &unreadable))
    node.children = tree_walk(top->fd.get(), top->listing, "", 0, include_data, threads, unreadable);
  // The name is the root's as shown, whatever its path names now.
  const std::string own = root.path.filename().native();
  node.name = (own.empty() || !text::valid_utf8(own)) ? std::string("/") : own;
  node.is_dir = true;
  node.unreadable = unreadable.sorted();
  node.gone = root_gone(root);
  return node;
}

}  // namespace pm
