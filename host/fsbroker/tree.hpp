#pragma once
// The folder tree: every listed document (and data file on request) below
// the root, grouped in folders, with folders that hold nothing left out.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "files.hpp"

namespace pm {

struct TreeNode {
  std::string name;
  std::string rel;
  bool is_dir = false;
  std::optional<std::uint64_t> modified_ms;  // files only, absent before 1970
  std::vector<TreeNode> children;            // folders only: folders first, then files
};

// The root node, and what the walk has to tell beside it: the folders it
// could not read and left out (root-relative, "" for the root itself), and
// whether the root is gone from its place (see root_gone).
struct FolderTree : TreeNode {
  std::vector<std::string> unreadable;
  bool gone = false;
};

// The root's subfolders are walked on up to `threads` threads. A folder that
// cannot be read is left out and named in `unreadable`.
Result<FolderTree> fs_tree(const RootRef& root, bool include_data, unsigned threads = 1);

}  // namespace pm
