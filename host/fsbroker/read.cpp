#include "read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "broker_error.hpp"
#include "confine.hpp"
#include "files.hpp"
#include "base/media_type.hpp"
#include "base/path_names.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"

namespace pm {

namespace fs = std::filesystem;

namespace {

// The canonical path and the descriptor opened from it, kept together because fs_asset still needs
// the name after the bytes are read.
struct Confined {
  fs::path path;
  Fd fd;
};

// Confines `rel`, then opens the very names that were checked beneath the
// held descriptor of the root, refusing links, so that nothing swapped in
// between the check and the open (not even at the root's own path) can lead
// out of the root. O_NONBLOCK keeps a FIFO from hanging the open; the
// readers refuse anything but regular files.
Result<Confined> open_confined(const RootRef& root, std::string_view rel, int flags) {
  fs::path canonical = TRY(confine_rel(root, rel));
  // openat2 refuses any flag beside O_PATH that does not apply to it.
  if (!(flags & O_PATH)) flags |= O_NONBLOCK | O_NOCTTY;
  int fd = open_beneath(root.fd, below_root(root.path, canonical), flags);
  if (fd < 0) return fail(open_failure_text(fd));
  return Confined{std::move(canonical), Fd(fd)};
}

Result<std::string> read_bytes(const Confined& file, bool* cut = nullptr) {
  struct stat st;
  if (::fstat(file.fd.get(), &st) != 0) return fail(io_error_text(errno));
  std::string bytes;
  if (int err = read_regular(file.fd.get(), st, bytes, cut)) return fail(io_error_text(err));
  return bytes;
}

}  // namespace

Result<Fd> open_regular_file(const RootRef& root, std::string_view rel) {
  Confined file = TRY(open_confined(root, rel, O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (::fstat(file.fd.get(), &st) != 0) return fail(io_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(io_error_text(S_ISDIR(st.st_mode) ? EISDIR : ENXIO));
  return std::move(file.fd);
}

Result<std::string> fs_read_text(const RootRef& root, std::string_view rel) {
  const Confined file = TRY(open_confined(root, rel, O_RDONLY));
  bool cut = false;
  std::string bytes = TRY(read_bytes(file, &cut));
  // A read cut short while the file grows may end inside a character that
  // its writer has not finished: that part is not the file's yet.
  if (cut) bytes.resize(text::complete_utf8_prefix(bytes));
  if (!text::valid_utf8(bytes)) return fail(broker_error::kNotUtf8);
  return bytes;
}

Result<TextPart> fs_read_part(const RootRef& root, std::string_view rel, std::uint64_t offset, std::uint64_t length) {
  auto file = TRY(open_confined(root, rel, O_RDONLY));
  struct stat st;
  if (::fstat(file.fd.get(), &st) != 0) return fail(io_error_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(io_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(io_error_text(ENXIO));
  TextPart part;
  part.size = static_cast<std::uint64_t>(st.st_size);
  part.modified_ms = millis_since_epoch(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  part.next = offset;
  // What the file held when the part began, and at most the growth margin
  // more, as a whole read takes it.
  const std::uint64_t left = part.size > offset ? part.size - offset : 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, left + kGrowthMargin));
  std::string& bytes = part.text;
  bytes.resize(want);
  std::size_t have = 0;
  while (have < want) {
    ssize_t n = ::pread(file.fd.get(), bytes.data() + have, want - have, static_cast<off_t>(offset + have));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  // Stopped by the length, not by the end: a character it cuts through
  // begins the next part.
  if (have == want && want > 0) bytes.resize(text::complete_utf8_prefix(bytes));
  if (!text::valid_utf8(bytes)) return fail(broker_error::kNotUtf8);
  part.next = offset + bytes.size();
  return part;
}

Result<FileStat> fs_stat(const RootRef& root, std::string_view rel) {
  const Confined file = TRY(open_confined(root, rel, O_PATH));
  struct statx sx;
  if (::statx(file.fd.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return fail(io_error_text(errno));
  FileStat out;
  out.size = sx.stx_size;
  out.modified_ms = millis_since_epoch(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  if (sx.stx_mask & STATX_BTIME) out.created_ms = millis_since_epoch(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  return out;
}

Result<std::string> fs_asset(const RootRef& root, std::string_view rel) {
  const Confined file = TRY(open_confined(root, rel, O_RDONLY));
  std::string bytes = TRY(read_bytes(file));
  // A file inside the folder that is no picture is refused as what it is,
  // never as a path outside the folder.
  const char* type = picture_media_type(extension_lower(file.path.filename().native()));
  if (!type) return fail(broker_error::kUnsupportedType);
  std::string encoded = base64_encode(bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  return "data:" + std::string(type) + ";base64," + encoded;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact length, padding included: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // char may be signed; without the cast a byte from 0x80 up would become negative and spoil the
  // bits above it once combined.
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four groups of six: "Man" is 0x4D616E, which gives 19,
    // 22, 5, 46 and so "TWFu".
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes left over are filled up with zero bits, and "=" stands for the groups that
  // hold no data: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (std::size_t rest = bytes.size() - i) {
    unsigned v = at(i) << 16;
    if (rest == 2) v |= at(i + 1) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace pm
