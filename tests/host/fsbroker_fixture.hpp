#pragma once
// Folder fixtures for the broker tests: a temp folder whose canonical path
// is the root, with links, FIFOs and times set as a case needs, and a root
// held the way the reader holds it (its path and its folder's descriptor).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>
#include <optional>
#include <string>

#include "base/fd.hpp"
#include "base/path_text.hpp"
#include "fsbroker/files.hpp"
#include "temp_folder.hpp"

namespace pm::testing {

// A root as AppState holds one: the canonical path and the folder opened
// once, now. Passes as the RootRef the broker functions take.
class HeldRoot {
 public:
  explicit HeldRoot(std::filesystem::path canonical) : path_(std::move(canonical)) {
    if (auto fd = pm::open_root_folder(path_)) fd_ = std::move(fd).value();
  }
  operator RootRef() const { return RootRef{path_, fd_.get()}; }
  const std::filesystem::path& path() const { return path_; }
  bool held() const { return fd_.valid(); }

 private:
  std::filesystem::path path_;
  Fd fd_;
};

class BrokerFolder : public TempFolder {
 public:
  BrokerFolder() : canonical_(*pm::canonicalize(path())) {}

  // The temp folder itself, canonical (the system temp folder may be a link).
  const std::filesystem::path& base() const { return canonical_; }
  // The temp folder held as the root.
  RootRef root() const {
    if (!held_) held_.emplace(canonical_);
    return *held_;
  }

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
  mutable std::optional<HeldRoot> held_;
};

// Writes `text` at `rel` below `base` one name at a time (so that a path
// longer than PATH_MAX can be made at all), making the folders on the way.
inline bool write_by_names(const std::filesystem::path& base, const std::string& rel, const std::string& text) {
  Fd dir(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::size_t at = 0;
  for (std::size_t slash; (slash = rel.find('/', at)) != std::string::npos; at = slash + 1) {
    const std::string name = rel.substr(at, slash - at);
    ::mkdirat(dir.get(), name.c_str(), 0755);
    dir = Fd(::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  Fd file(::openat(dir.get(), rel.substr(at).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  return file.valid() && ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// A path of 24 folders of 200 characters each: longer than PATH_MAX.
inline std::string long_folder_path() {
  std::string out;
  for (int i = 0; i < 24; ++i) out += std::string(200, static_cast<char>('a' + i)) + "/";
  return out;
}

// Names joined by ",".
inline std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

// Runs `body` in a child process that has given up root's rights (as the
// user nobody), and answers what it answered: root may read any folder, so
// a refusal is only seen without them.
inline std::string run_as_nobody(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const bool plain_user = ::geteuid() != 0;
    std::string answer = (plain_user || (::setgid(65534) == 0 && ::setuid(65534) == 0)) ? body() : "setuid failed";
    (void)!::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, n);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return answer;
}

}  // namespace pm::testing
