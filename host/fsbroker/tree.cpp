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

Result<std::vector<TreeNode>> tree_walk(int dir_fd, const std::string& rel, int depth, bool include_data,
                                        unsigned threads) {
  std::vector<TreeNode> out;
  if (depth >= kMaxWalkDepth) return out;
  auto listing = list_folder(dir_fd, include_data);
  if (!listing) return listing.failure();
  std::vector<TreeNode> folders(listing->folders.size());
  auto walked = for_each_subfolder(dir_fd, listing->folders, threads, [&](std::size_t k, int sub) -> Result<Unit> {
    const FolderEntry& f = listing->folders[k];
    std::string child_rel = rel + f.name();
    auto children = tree_walk(sub, child_rel + "/", depth + 1, include_data, 1);
    if (!children) return children.failure();
    folders[k] = TreeNode{f.name(), std::move(child_rel), true, std::nullopt, std::move(*children)};
    return Unit{};
  });
  if (!walked) return walked.failure();
  // Bottom-up pruning: a folder with nothing listed below it is left out.
  for (TreeNode& f : folders)
    if (!f.children.empty()) out.push_back(std::move(f));
  for (const FolderEntry& f : listing->files) {
    // Linux listings carry no times, so each listed file costs one status
    // query; it also drops an entry that vanished or changed kind meanwhile.
    struct stat st;
    if (::fstatat(dir_fd, f.raw().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back(TreeNode{f.name(), rel + f.name(), false, millis_since_epoch(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), {}});
  }
  return out;
}

}  // namespace

Result<TreeNode> fs_tree(const RootRef& root, bool include_data, unsigned threads) {
  auto dir = open_root_for_listing(root);
  if (!dir) return dir.failure();
  auto children = tree_walk(dir->get(), "", 0, include_data, threads);
  if (!children) return children.failure();
  // The name is the root's as shown, whatever its path names now.
  const std::string own = root.path.filename().native();
  TreeNode node;
  node.name = (own.empty() || !text::valid_utf8(own)) ? std::string("/") : own;
  node.is_dir = true;
  node.children = std::move(*children);
  return node;
}

}  // namespace pm
