#pragma once
// Single files inside the root: a document's text, a file's size and times,
// and a picture as a data URL.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "files.hpp"

namespace pm {

struct FileStat {
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified_ms;  // null before 1970
  std::optional<std::uint64_t> created_ms;   // null before 1970 or when the file system keeps none
};

// A regular file beneath the root opened for reading, for a caller that
// streams it instead of reading it whole. Refused like the reads are.
Result<Fd> open_regular_file(const RootRef& root, std::string_view rel);

// The whole file as UTF-8 text, unchanged (a byte order mark stays).
Result<std::string> fs_read_text(const RootRef& root, std::string_view rel);
Result<FileStat> fs_stat(const RootRef& root, std::string_view rel);
// "data:<media type>;base64,<bytes>" for a picture type; the file is read
// before its type is checked.
Result<std::string> fs_asset(const RootRef& root, std::string_view rel);

// Standard alphabet with "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace pm
