#pragma once
// The path rules every broker command shares: turning a root-relative path
// from the interface into a canonical path inside the root, the way back to
// root-relative text, and the two file-kind predicates.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "files.hpp"

namespace pm {

// Canonical path inside the root, or "out_of_root" / "not_found". Absolute
// forms, colons and NUL characters are refused before the disk is touched;
// existence is tested before containment. The names are resolved beneath
// the root's descriptor, so the answer names a file in the folder the root
// was when it was confined, wherever that folder is now; the path is the
// root's path joined with the names found. A name holding a backslash is
// tried as it stands before the backslash counts as a separator.
Result<std::filesystem::path> confine_rel(const RootRef& root, std::string_view rel);

// Root-relative text of a path below the root ("" when it is not below it).
std::string relative_form(const std::filesystem::path& root, const std::filesystem::path& path);

// The raw bytes after the root and its separator, for opening beneath a root
// descriptor; "" for the root itself. `path` must be inside the root.
std::string_view below_root(const std::filesystem::path& root, const std::filesystem::path& path);

bool is_markdown_file(const std::filesystem::path& path);
bool is_data_file(const std::filesystem::path& path);
bool is_markdown_name(std::string_view name);
bool is_data_name(std::string_view name);

}  // namespace pm
