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
    if (fs::is_directory(st)) {
      if (auto root = canonicalize(candidate)) return {std::move(root).value(), std::nullopt};
      continue;
    }
    const fs::path parent = candidate.parent_path();
    if (parent.empty()) continue;  // a bare name: its folder cannot be resolved
    auto root = canonicalize(parent);
    if (!root) continue;
    return {std::move(root).value(), path_text(candidate.filename())};
  }
  return {};
}

}  // namespace pm
