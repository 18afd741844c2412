#pragma once
// A file descriptor with one owner, closed when the owner goes; and the
// descriptor of the root folder, which the reader opens once, when the root
// is set, and holds until the process ends.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace pm {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset();

 private:
  int fd_ = -1;
};

// Opens the folder at `canonical` (a path without links) as the root:
// O_PATH, and a link at its last name is refused rather than followed. The
// descriptor names that very folder for as long as it is held, whatever is
// renamed or linked in at the path later. Fails with the system's message
// (callers that answer the broker's io form add "io: ").
Result<Fd> open_root_folder(const std::filesystem::path& canonical);

// Writes all of `text`, going on after short writes and interruptions;
// false with errno set on a failure.
bool write_all(int fd, std::string_view text);

}  // namespace pm
