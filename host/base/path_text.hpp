#pragma once
// Paths as text for the wire, and the canonical form every comparison
// against the root relies on.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pm {

// Bytes as UTF-8 text, every ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path's text with invalid names replaced by U+FFFD.
inline std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

// "<system message> (os error N)" for a failed system call.
std::string system_message_text(int err);

// "io: <system message> (os error N)" for a failed system call.
std::string io_error_text(int err);

// Links, "." and ".." resolved; the path must exist. Fails with the
// system's message (callers that answer the broker's io form add "io: ").
Result<std::filesystem::path> canonicalize(const std::filesystem::path& p);

}  // namespace pm
