#pragma once
// Folder fixtures for the broker tests: a temp folder whose canonical path
// is the root, with links, FIFOs and times set as a case needs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/path_text.hpp"
#include "temp_folder.hpp"

namespace pm::testing {

class BrokerFolder : public TempFolder {
 public:
  BrokerFolder() : canonical_(*pm::canonicalize(path())) {}

  // The temp folder itself, canonical (the system temp folder may be a link).
  const std::filesystem::path& base() const { return canonical_; }

  void link(const std::string& rel, const std::string& target) const {
    auto p = canonical_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::create_symlink(target, p);
  }
  void fifo(const std::string& rel) const {
    auto p = canonical_ / rel;
    std::filesystem::create_directories(p.parent_path());
    ::mkfifo(p.c_str(), 0644);
  }
  // Sets both times of a file to `sec` seconds and `nsec` nanoseconds.
  void set_mtime(const std::string& rel, long sec, long nsec = 0) const {
    struct timespec ts[2] = {{sec, nsec}, {sec, nsec}};
    ::utimensat(AT_FDCWD, (canonical_ / rel).c_str(), ts, AT_SYMLINK_NOFOLLOW);
  }

 private:
  std::filesystem::path canonical_;
};

}  // namespace pm::testing
