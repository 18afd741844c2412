/*
 * Turns the first usable argument into an opened root folder; one that fails a step is passed
 * over, and an empty choice means none was usable.
 */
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
    auto root = canonicalize(folder ? candidate : parent);
    if (!root) continue;
    auto fd = open_root_folder(*root);
    if (!fd) continue;
    if (folder) return {std::move(root).value(), std::nullopt, std::move(fd).value()};
    // For "notes/a.md" the root is the canonical path of notes and the document is "a.md".
    return {std::move(root).value(), path_text(candidate.filename()), std::move(fd).value()};
  }
  return {};
}

}  // namespace pm
