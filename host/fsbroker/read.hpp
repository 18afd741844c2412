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

// One part of a document's text, for a page that shows the start of a long
// file before the rest has crossed to it.
struct TextPart {
  std::string text;
  // The file as this part found it: a part whose size or time differs from
  // the parts before belongs to another version of the file.
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified_ms;
  // Where the next part begins: past the last whole character of `text`.
  std::uint64_t next = 0;
};

// At most `length` bytes of the file from byte `offset` on, ended before a
// character the length cuts through, so that every part is UTF-8 of its
// own and the parts joined are the file's text. Confined and refused as
// fs_read_text is; an offset at or past the end answers the empty text.
Result<TextPart> fs_read_part(const RootRef& root, std::string_view rel, std::uint64_t offset, std::uint64_t length);
// "data:<media type>;base64,<bytes>" for a picture type; the file is read
// before its type is checked.
Result<std::string> fs_asset(const RootRef& root, std::string_view rel);

// Standard alphabet with "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace pm
