#pragma once
// Opening and reading files beneath the root without a race out of it: every
// open is relative to a descriptor of the root and refuses links on the way,
// so a link swapped into a path after the confinement check is never
// followed. Only regular files are read; a FIFO or device would block the
// broker while it holds the root lock.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/fd.hpp"
#include "base/result.hpp"

namespace pm {

// The root as a broker command works on it. `path` is the canonical path,
// the text that is shown and compared lexically (confinement, relative
// forms, the tree's root name); `fd` is the descriptor of the folder itself,
// opened when the root was set and held for the life of the process. Every
// file a command reads or lists is opened beneath `fd`, never by a path that
// begins with the root's: a folder or link put at the root's path later is
// never entered.
struct RootRef {
  const std::filesystem::path& path;
  int fd;
};

// The root folder itself opened for listing, through the held descriptor: a
// fresh descriptor with a listing position of its own. Fails with the io text.
Result<Fd> open_root_for_listing(const RootRef& root);

// Opens `rel` ("/"-separated names, "" for the root itself) beneath `root_fd`
// without following any link. Answers the descriptor or -errno: ELOOP for a
// link on the way, EXDEV for a way out of the root. Uses openat2 where the
// kernel has it and the path is shorter than PATH_MAX, otherwise walks name
// by name with O_NOFOLLOW.
int open_beneath(int root_fd, std::string_view rel, int flags);
int open_beneath_by_names(int root_fd, std::string_view rel, int flags);

// The failure text for -errno from open_beneath in a reading command: gone
// is "not_found", a link or a way out is "out_of_root", the rest is io.
std::string open_failure_text(int neg_errno);

// Reads a regular file: what it held when the read began (`st`, its status
// taken then) and at most kGrowthMargin more, so a file that keeps growing
// is read once and the read ends. `cut`, when given, tells whether the
// read stopped at that bound with more perhaps to come. Folders answer
// EISDIR, other kinds ENXIO. Answers 0 or an errno.
int read_regular(int fd, const struct stat& st, std::string& out, bool* cut = nullptr);

// What a read takes beyond the size a file had when the read began.
inline constexpr std::size_t kGrowthMargin = 64 * 1024;

// Whether the root folder is no longer where it was confined: removed, or
// its path names another folder or nothing (it was moved or renamed). The
// broker still reads through the held descriptor; this only tells.
bool root_gone(const RootRef& root);

// Gives the calling thread a table of open files of its own that holds the
// standard streams and `keep_fd` only. Every open and close takes a lock on
// the table it changes: threads that each open and close thousands of files
// wait on one another there when they share the process's table. The
// thread's descriptors are then its own (no other thread can use them), and
// it holds no copy of the process's other files, so a pipe another thread
// closes still ends. Answers false where the kernel has no way to do it; the
// thread then goes on with the shared table.
bool take_own_file_table(int keep_fd);

// Whole milliseconds since 1970; nothing for an earlier time.
std::optional<std::uint64_t> millis_since_epoch(std::int64_t sec, std::int64_t nsec);

// Largest document the walks read.
inline constexpr std::uint64_t kMaxDocumentBytes = 5'242'880;

}  // namespace pm
