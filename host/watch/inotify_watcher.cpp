#include "inotify_watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/path_names.hpp"
#include "base/path_text.hpp"

namespace pm {

namespace fs = std::filesystem;

static constexpr uint32_t kChangeMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
static constexpr uint32_t kTreeMask = kChangeMask | IN_ONLYDIR | IN_DONT_FOLLOW;

// Folders listed between two looks at the event queue and the stop signal.
static constexpr std::size_t kListBatch = 64;

// Both halves of a rename are queued by the one system call, so they are
// only ever seen apart when a read ends between them; this long a wait for
// the second half settles that.
static constexpr auto kPairWait = std::chrono::milliseconds(20);

static std::string watch_error(int err) { return "cannot watch: " + system_message_text(err); }

static int system_add_watch(int fd, const char* path, uint32_t mask) { return ::inotify_add_watch(fd, path, mask); }

static ChangeNotice change(ChangeKind kind) {
  ChangeNotice notice;
  notice.kind = kind;
  return notice;
}

static ChangeKind kind_of(uint32_t mask) {
  if (mask & IN_CREATE) return ChangeKind::Created;
  if (mask & IN_DELETE) return ChangeKind::Removed;
  if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) return ChangeKind::ModifiedName;
  if (mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)) return ChangeKind::ModifiedOther;
  return ChangeKind::Other;
}

static ChangeNotice notice_of(uint32_t mask) {
  ChangeNotice notice = change(kind_of(mask));
  notice.written = (mask & IN_CLOSE_WRITE) && !(mask & IN_ISDIR);
  return notice;
}

InotifyWatcher::InotifyWatcher(int inotify_fd, int stop_fd, ChangeHandler handler, AddWatch add_watch)
    : fd_(inotify_fd), stop_fd_(stop_fd), handler_(std::move(handler)), add_watch_(std::move(add_watch)) {
  if (!add_watch_) add_watch_ = system_add_watch;
}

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
  const auto [fd, stop] = TRY(open_descriptors());
  std::unique_ptr<InotifyWatcher> w(new InotifyWatcher(fd, stop, std::move(handler), {}));
  w->file_name_ = file.filename().native();
  const fs::path folder = file.parent_path();
  if (inotify_add_watch(w->fd_, folder.c_str(), kChangeMask | IN_ONLYDIR) < 0) return fail(watch_error(errno));
  w->thread_ = std::thread([p = w.get()] { p->run(); });
  return w;
}

Result<std::unique_ptr<InotifyWatcher>> InotifyWatcher::watch_tree(const fs::path& folder, ChangeHandler handler,
                                                                   AddWatch add_watch) {
  const auto [fd, stop] = TRY(open_descriptors());
  std::unique_ptr<InotifyWatcher> w(new InotifyWatcher(fd, stop, std::move(handler), std::move(add_watch)));
  w->recursive_ = true;
  // The root's own watch also hears the root itself renamed, which changes
  // what the tree is to show as much as any entry does. (Its removal is
  // heard through its entries': the reader holds the folder open, so the
  // kernel tells of the removal itself only once the reader lets go.)
  const int wd = w->add_watch_(w->fd_, folder.c_str(), kTreeMask | IN_MOVE_SELF);
  if (wd < 0) return fail(watch_error(errno));
  w->root_wd_ = wd;
  w->folders_[wd] = folder;
  w->to_list_.push_back({folder, false});
  w->thread_ = std::thread([p = w.get()] { p->run(); });
  return w;
}

bool InotifyWatcher::add_watch(const fs::path& folder) {
  const int wd = add_watch_(fd_, folder.c_str(), kTreeMask);
  const int err = errno;
  if (wd >= 0) {
    folders_[wd] = folder;
    return true;
  }
  if (err == ENOSPC && !limit_told_) {
    limit_told_ = true;
    ChangeNotice limit;
    limit.error = true;
    limit.unwatched = folder;
    handler_(limit);
  }
  return false;  // vanished already, not a folder after all, or over the limit
}

void InotifyWatcher::list_some() {
  for (std::size_t n = 0; n < kListBatch && !to_list_.empty(); ++n) {
    const Pending next = std::move(to_list_.front());
    to_list_.pop_front();
    list(next);
  }
}

// Watches the sub-folders of a watched folder, without following links, and
// queues them to be listed in turn. A folder that appeared while running may
// already hold entries made before its watch existed; `announce` reports
// those as created so they are not missed.
void InotifyWatcher::list(const Pending& pending) {
  DIR* dir = ::opendir(pending.folder.c_str());
  if (!dir) return;
  std::vector<fs::path> subfolders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (pending.announce) handler_(change(ChangeKind::Created));
    bool is_dir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      is_dir = ::fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_dir) subfolders.push_back(pending.folder / entry->d_name);
  }
  ::closedir(dir);
  for (fs::path& sub : subfolders) {
    if (add_watch(sub)) to_list_.push_back({std::move(sub), pending.announce});
  }
}

// The folder renamed from `from` to `to`, both below the root: its watches
// and those below it stay, under the new names.
void InotifyWatcher::follow_rename(const fs::path& from, const fs::path& to) {
  const std::string& old = from.native();
  const auto renamed = [&](const fs::path& p) { return fs::path(to.native() + p.native().substr(old.size())); };
  bool watched = false;
  for (auto& [wd, folder] : folders_) {
    if (!path_inside(old, folder.native())) continue;
    folder = renamed(folder);
    watched = true;
  }
  for (Pending& p : to_list_) {
    if (path_inside(old, p.folder.native())) p.folder = renamed(p.folder);
  }
  // Never watched (over the limit, say): it arrives like a new folder.
  if (!watched && add_watch(to)) to_list_.push_back({to, true});
}

// The folder left the tree: its watches and those below it go, and what
// they still report is ignored.
void InotifyWatcher::forget(const fs::path& folder) {
  const std::string& gone = folder.native();
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (path_inside(gone, it->second.native())) {
      ::inotify_rm_watch(fd_, it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(to_list_, [&](const Pending& p) { return path_inside(gone, p.folder.native()); });
}

void InotifyWatcher::handle(const inotify_event& event) {
  if (event.mask & IN_Q_OVERFLOW) {
    ChangeNotice dropped;
    dropped.error = true;
    handler_(dropped);
    return;
  }
  if (event.mask & IN_IGNORED) {
    folders_.erase(event.wd);
    return;
  }
  if (recursive_ && event.wd == root_wd_ && (event.mask & IN_MOVE_SELF)) {
    handler_(change(ChangeKind::Removed));
    return;
  }
  if (!recursive_) {
    if (event.len == 0 || file_name_ != event.name) return;
    handler_(notice_of(event.mask));
    return;
  }
  const auto at = folders_.find(event.wd);
  if (departure_) {
    // The event after a folder's departure says whether it moved within the tree.
    if ((event.mask & IN_MOVED_TO) && event.cookie == departure_->cookie && at != folders_.end() && event.len > 0) {
      follow_rename(departure_->from, at->second / event.name);
      departure_.reset();
      handler_(change(ChangeKind::ModifiedName));
      return;
    }
    forget(departure_->from);
    departure_.reset();
  }
  const auto it = folders_.find(event.wd);
  if (it == folders_.end()) return;  // from a folder that has left the tree
  handler_(notice_of(event.mask));
  if (!(event.mask & IN_ISDIR) || event.len == 0) return;
  const fs::path sub = it->second / event.name;
  if (event.mask & IN_MOVED_FROM) {
    departure_ = Departure{event.cookie, sub, Clock::now() + kPairWait};
  } else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && add_watch(sub)) {
    to_list_.push_back({sub, true});
  }
}

void InotifyWatcher::run() {
  alignas(inotify_event) char buffer[64 * 1024];
  pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  for (;;) {
    int timeout = -1;
    if (!to_list_.empty()) {
      timeout = 0;
    } else if (departure_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(departure_->deadline - Clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    bool read_any = false;
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      read_any = n > 0;
      for (ssize_t off = 0; off < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
        handle(*event);
        off += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    // Nothing followed the departure in time: the folder left the tree.
    if (departure_ && !read_any && Clock::now() >= departure_->deadline) {
      forget(departure_->from);
      departure_.reset();
    }
    list_some();
  }
}

}  // namespace pm
