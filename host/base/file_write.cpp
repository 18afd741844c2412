#include "base/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/fd.hpp"
#include "base/path_text.hpp"

namespace pm {

namespace fs = std::filesystem;

Result<void> write_file_atomic(const fs::path& target, std::string_view text) {
  // Renaming over a link would put the file in the link's place.
  fs::path real = target;
  if (auto resolved = canonicalize(target)) real = std::move(resolved).value();
  // mkstemp makes the file private; a new file is an ordinary user file.
  mode_t mode = 0644;
  if (struct stat st; ::stat(real.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string temp = (real.parent_path() / (atomic_write_temp_prefix(real) + "XXXXXX")).string();
  // Not inherited by a program the caller starts meanwhile.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(system_message_text(errno));
  auto give_up = [&](int err) -> Result<void> {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(system_message_text(err));
  };
  if (!write_all(fd, text)) return give_up(errno);
  ::fchmod(fd, mode);
  if (::fsync(fd) != 0) return give_up(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(system_message_text(err));
  }
  if (::rename(temp.c_str(), real.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(system_message_text(err));
  }
  Fd folder(::open(real.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return {};
}

std::string atomic_write_temp_prefix(const fs::path& target) { return "." + target.filename().string() + "."; }

}  // namespace pm
