/*
 * Closes owned descriptors, opens the root folder and writes whole buffers.
 */
#include "base/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/path_text.hpp"

namespace pm {

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Keeps a second reset from closing a reused number.
  fd_ = -1;
}

Result<Fd> open_root_folder(const std::filesystem::path& canonical) {
  // O_PATH with O_NOFOLLOW alone would open a link itself; O_DIRECTORY makes that fail.
  int fd = ::open(canonical.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(system_message_text(errno));
  return Fd(fd);
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace pm
