#pragma once
// Where a link really points: pure path arithmetic on the root, the linking
// document's folder and the link as written. Never touches the disk.
#include <filesystem>
#include <string>
#include <string_view>

namespace pm {

struct LinkResolution {
  std::string target_abs;
  std::string higher_abs;  // deepest folder shared with the root, "" when none
  bool in_root = false;
};

LinkResolution resolve_link(const std::filesystem::path& root, std::string_view doc_rel, std::string_view href);

}  // namespace pm
