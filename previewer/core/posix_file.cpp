/*
 * Loops over write(2), shrinking the view by what each call accepted; after a failure, the bytes
 * already written stay written.
 */
#include "core/posix_file.hpp"

#include <cerrno>

namespace pm::previewer {

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace pm::previewer
