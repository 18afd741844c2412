#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/fd.hpp"

namespace pm {

struct StartupChoice {
  std::optional<std::filesystem::path> root;
  std::optional<std::string> initial_doc;
  Fd root_fd;  // the root folder, opened by the scan; valid exactly when `root` is held
};

// Picks the root (and maybe the first document) from the command line,
// program name excluded. Never reads a file and never fails. The chosen
// folder is opened (not read) as soon as it is canonical: a folder that
// cannot be opened is skipped like one that cannot be canonicalised.
StartupChoice scan_arguments(const std::vector<std::string>& args);

}  // namespace pm
