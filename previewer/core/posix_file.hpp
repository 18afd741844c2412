#pragma once
// A file descriptor closed by its one owner, and a write that finishes.
#include <unistd.h>

#include <string_view>

namespace pm::previewer {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Writes all of `text`, going on after short writes and interruptions;
// false with errno set on a failure.
bool writeAll(int fd, std::string_view text);

}  // namespace pm::previewer
