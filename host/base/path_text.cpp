/*
 * Makes text from raw path bytes and from error numbers, and resolves paths through the system's
 * realpath.
 */
#include "base/path_text.hpp"

#include <unicode/unistr.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pm {

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  // ICU substitutes U+FFFD while converting to UTF-16, so the text written back is well formed.
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toUTF8String(out);
  return out;
}

std::string system_message_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string io_error_text(int err) { return "io: " + system_message_text(err); }

Result<std::filesystem::path> canonicalize(const std::filesystem::path& p) {
  if (p.empty()) return fail(system_message_text(ENOENT));
  // realpath allocates the buffer when given a null one, so it must be released with free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
  if (!resolved) return fail(system_message_text(errno));
  return std::filesystem::path(resolved.get());
}

}  // namespace pm
