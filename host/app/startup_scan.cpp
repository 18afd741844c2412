#include "app/startup_scan.hpp"

#include <system_error>

#include "base/path_text.hpp"

namespace pm {

namespace fs = std::filesystem;

StartupChoice scan_arguments(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') continue;
    const fs::path candidate(arg);
    std::error_code ec;
    const fs::file_status st = fs::status(candidate, ec);
    if (ec || !fs::exists(st)) continue;
    const bool folder = fs::is_directory(st);
    const fs::path parent = candidate.parent_path();
    if (!folder && parent.empty()) continue;  // a bare name: its folder cannot be resolved
    if (folder) {
      auto root = canonicalize(candidate);
      if (!root) continue;
      auto fd = open_root_folder(*root);
      if (!fd) continue;
      return {std::move(root).value(), std::nullopt, std::move(fd).value()};
    }
    // The file first, then its folder: a link to a note elsewhere opens the
    // note's own folder, where the note lies, not the link's.
    auto file = canonicalize(candidate);
    if (!file) continue;
    fs::path root = file->parent_path();
    auto fd = open_root_folder(root);
    if (!fd) continue;
    return {std::move(root), path_text(file->filename()), std::move(fd).value()};
  }
  return {};
}

}  // namespace pm
