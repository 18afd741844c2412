#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pm {

struct StartupChoice {
  std::optional<std::filesystem::path> root;
  std::optional<std::string> initial_doc;
};

// Picks the root (and maybe the first document) from the command line,
// program name excluded. Never reads a file and never fails.
StartupChoice scan_arguments(const std::vector<std::string>& args);

}  // namespace pm
