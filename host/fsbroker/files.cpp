#include "files.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>

#include "broker_error.hpp"
#include "base/path_text.hpp"

namespace pm {

namespace {

std::atomic<bool> g_openat2_missing{false};

int openat2_beneath(int root_fd, const char* rel, int flags) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, root_fd, rel, &how, sizeof how);
  } while (fd < 0 && errno == EAGAIN);
  return fd < 0 ? -errno : static_cast<int>(fd);
}

}  // namespace

Result<Fd> open_root_for_listing(const RootRef& root) {
  int fd = ::openat(root.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(io_error_text(errno));
  return Fd(fd);
}

int open_beneath_by_names(int root_fd, std::string_view rel, int flags) {
  Fd dir;  // invalid while the current folder is the root itself
  std::size_t i = 0;
  while (true) {
    std::size_t j = rel.find('/', i);
    bool last = j == std::string_view::npos;
    std::string name(rel.substr(i, last ? std::string_view::npos : j - i));
    if (name.empty()) name.push_back('.');
    if (name == "..") return -EXDEV;
    int base = dir.valid() ? dir.get() : root_fd;
    if (!last) {
      int fd = ::openat(base, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        int err = errno;
        struct stat st;
        // A link where a folder should be is refused as a link, not as missing.
        if (err == ENOTDIR && ::fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
          return -ELOOP;
        return -err;
      }
      dir = Fd(fd);
      i = j + 1;
      continue;
    }
    int fd = ::openat(base, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    // O_PATH with O_NOFOLLOW opens a link itself instead of refusing it.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
      ::close(fd);
      return -ELOOP;
    }
    return fd;
  }
}

int open_beneath(int root_fd, std::string_view rel, int flags) {
  // openat2 takes no path of PATH_MAX bytes or more; name by name has no
  // such bound, so whatever a walk lists below the root can be opened.
  if (rel.size() < PATH_MAX && !g_openat2_missing.load(std::memory_order_relaxed)) {
    std::string path(rel.empty() ? std::string_view(".") : rel);
    int fd = openat2_beneath(root_fd, path.c_str(), flags);
    if (fd != -ENOSYS) return fd;
    g_openat2_missing.store(true, std::memory_order_relaxed);
  }
  return open_beneath_by_names(root_fd, rel, flags);
}

std::string open_failure_text(int neg_errno) {
  int err = -neg_errno;
  if (err == ENOENT || err == ENOTDIR) return broker_error::kNotFound;
  if (err == ELOOP || err == EXDEV) return broker_error::kOutOfRoot;
  return io_error_text(err);
}

int read_regular(int fd, const struct stat& st, std::string& out, bool* cut) {
  if (cut) *cut = false;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENXIO;
  // The size is a hint: the file may grow or shrink while it is read. One
  // that grows faster than it is read would be read until its writer stops,
  // with the root lock held all that time.
  const std::size_t expected = static_cast<std::size_t>(st.st_size);
  const std::size_t limit = expected + kGrowthMargin;
  out.resize(expected + 1);
  std::size_t have = 0;
  while (true) {
    if (have == out.size()) {
      if (have >= limit) {
        if (cut) *cut = true;
        break;
      }
      out.resize(std::min(limit, out.size() * 2 + 4096));
    }
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      out.clear();
      return err;
    }
    if (n == 0) break;
    const bool short_read = static_cast<std::size_t>(n) < out.size() - have;
    have += static_cast<std::size_t>(n);
    // Reading short once the expected size is in means the end (a grown file
    // would have filled the spare byte): no second call to see it. A short
    // read before that is taken as no more than a short read.
    if (short_read && have >= expected) break;
  }
  out.resize(have);
  return 0;
}

bool root_gone(const RootRef& root) {
  if (root.fd < 0) return false;
  struct stat held, named;
  if (::fstat(root.fd, &held) != 0 || held.st_nlink == 0) return true;
  if (::stat(root.path.c_str(), &named) != 0) return true;
  return named.st_dev != held.st_dev || named.st_ino != held.st_ino;
}

bool take_own_file_table(int keep_fd) {
  if (keep_fd < 3) return false;
  // Unshared and emptied in one call: the copy holds nothing from keep_fd
  // on, then what lies below it, the standard streams kept, is closed.
  if (::close_range(static_cast<unsigned>(keep_fd) + 1, ~0U, CLOSE_RANGE_UNSHARE) != 0) return false;
  if (keep_fd > 3) ::close_range(3, static_cast<unsigned>(keep_fd) - 1, 0);
  return true;
}

std::optional<std::uint64_t> millis_since_epoch(std::int64_t sec, std::int64_t nsec) {
  if (sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(sec) * 1000u + static_cast<std::uint64_t>(nsec) / 1'000'000u;
}

}  // namespace pm
