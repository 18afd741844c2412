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

// "." dropped, ".." taking away the name before it (never the top "/").
std::filesystem::path lexical_normalize(const std::filesystem::path& path);

// The path as text, anything not UTF-8 shown as U+FFFD. (There is no
// extended-length prefix to remove on this platform.)
std::string display_path(const std::filesystem::path& path);

LinkResolution resolve_link(const std::filesystem::path& root, std::string_view doc_rel, std::string_view href);

}  // namespace pm
