#include "inotify_watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/path_text.hpp"

namespace pm {

namespace fs = std::filesystem;

static constexpr uint32_t kChangeMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

static std::string watch_error(int err) { return "cannot watch: " + system_message_text(err); }

static ChangeKind kind_of(uint32_t mask) {
  if (mask & IN_CREATE) return ChangeKind::Created;
  if (mask & IN_DELETE) return ChangeKind::Removed;
  if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) return ChangeKind::ModifiedName;
  if (mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)) return ChangeKind::ModifiedOther;
  return ChangeKind::Other;
}

InotifyWatcher::InotifyWatcher(int inotify_fd, int stop_fd, ChangeHandler handler)
    : fd_(inotify_fd), stop_fd_(stop_fd), handler_(std::move(handler)) {}

InotifyWatcher::~InotifyWatcher() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    ssize_t ignored = ::write(stop_fd_, &one, sizeof one);
    (void)ignored;
    thread_.join();
  }
  ::close(fd_);
  ::close(stop_fd_);
}

static Result<std::pair<int, int>> open_descriptors() {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return fail(watch_error(errno));
  const int stop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop < 0) {
    const int err = errno;
    ::close(fd);
    return fail(watch_error(err));
  }
  return std::make_pair(fd, stop);
}

Result<std::unique_ptr<InotifyWatcher>> InotifyWatcher::watch_file(const fs::path& file, ChangeHandler handler) {
  auto fds = open_descriptors();
  if (!fds) return fds.failure();
  std::unique_ptr<InotifyWatcher> w(new InotifyWatcher(fds->first, fds->second, std::move(handler)));
  w->file_name_ = file.filename().native();
  const fs::path folder = file.parent_path();
  if (inotify_add_watch(w->fd_, folder.c_str(), kChangeMask | IN_ONLYDIR) < 0) return fail(watch_error(errno));
  w->thread_ = std::thread([p = w.get()] { p->run(); });
  return w;
}

Result<std::unique_ptr<InotifyWatcher>> InotifyWatcher::watch_tree(const fs::path& folder, ChangeHandler handler) {
  auto fds = open_descriptors();
  if (!fds) return fds.failure();
  std::unique_ptr<InotifyWatcher> w(new InotifyWatcher(fds->first, fds->second, std::move(handler)));
  w->recursive_ = true;
  const int wd = inotify_add_watch(w->fd_, folder.c_str(), kChangeMask | IN_ONLYDIR | IN_DONT_FOLLOW);
  if (wd < 0) return fail(watch_error(errno));
  w->folders_[wd] = folder;
  w->add_tree(folder, false);
  w->thread_ = std::thread([p = w.get()] { p->run(); });
  return w;
}

// Watches every folder below `folder` without following links. A folder that
// appears while running may already hold entries created before its watch
// existed; `announce` reports those as created so they are not missed.
void InotifyWatcher::add_tree(const fs::path& folder, bool announce) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<fs::path> subfolders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (announce) handler_({false, ChangeKind::Created});
    bool is_dir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      is_dir = ::fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_dir) subfolders.push_back(folder / entry->d_name);
  }
  ::closedir(dir);
  for (const fs::path& sub : subfolders) {
    const int wd = inotify_add_watch(fd_, sub.c_str(), kChangeMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) continue;  // vanished already, or not a folder after all
    folders_[wd] = sub;
    add_tree(sub, announce);
  }
}

void InotifyWatcher::handle(const inotify_event& event) {
  if (event.mask & IN_Q_OVERFLOW) {
    handler_({true, ChangeKind::Other});
    return;
  }
  if (event.mask & IN_IGNORED) {
    folders_.erase(event.wd);
    return;
  }
  if (!recursive_) {
    if (event.len == 0 || file_name_ != event.name) return;
    handler_({false, kind_of(event.mask)});
    return;
  }
  handler_({false, kind_of(event.mask)});
  if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) && event.len > 0) {
    auto it = folders_.find(event.wd);
    if (it == folders_.end()) return;
    const fs::path sub = it->second / event.name;
    const int wd = inotify_add_watch(fd_, sub.c_str(), kChangeMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) return;
    folders_[wd] = sub;
    add_tree(sub, true);
  }
}

void InotifyWatcher::run() {
  alignas(inotify_event) char buffer[64 * 1024];
  pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) continue;
    for (ssize_t off = 0; off < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
      handle(*event);
      off += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace pm
