#pragma once
// Change notification on inotify. A file watcher watches the file's folder
// and keeps the events for the file's own name, so that a save that renames
// a temporary file over the document keeps being seen (a watch on the inode
// would go deaf after the first such save). A tree watcher watches every
// folder below its root, hidden ones included, adds folders as they appear,
// follows folders renamed inside the root and lets go of folders moved out
// of it. Each watcher owns its thread; destroying it stops the thread.
#include <sys/inotify.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "watch/change_watcher.hpp"
#include "base/result.hpp"

namespace pm {

enum class ChangeKind { Created, Removed, ModifiedName, ModifiedOther, Other };

struct ChangeNotice {
  bool error = false;  // the kernel dropped events (queue overflow), or `unwatched` below
  ChangeKind kind = ChangeKind::Other;
  // A file (not a folder) was closed after being written: a save in place ends
  // with this once, however many writes it took.
  bool written = false;
  // The first folder that the system's limit on watches kept from being
  // watched; told once per watcher, since every later folder meets it too.
  std::optional<std::filesystem::path> unwatched;
};

using ChangeHandler = std::function<void(const ChangeNotice&)>;

// inotify_add_watch's contract: a watch descriptor, or -1 with errno set.
using AddWatch = std::function<int(int fd, const char* path, uint32_t mask)>;

class InotifyWatcher final : public ChangeWatcher {
 public:
  static Result<std::unique_ptr<InotifyWatcher>> watch_file(const std::filesystem::path& file, ChangeHandler handler);
  // Watches `folder` before answering and the folders below it from the
  // watcher's own thread, so that a large tree never holds up the caller;
  // changes are reported for each folder from the moment it is watched.
  // `add_watch` stands in for the system call (tests reach the limit with it).
  static Result<std::unique_ptr<InotifyWatcher>> watch_tree(const std::filesystem::path& folder,
                                                            ChangeHandler handler, AddWatch add_watch = {});
  ~InotifyWatcher() override;

 private:
  using Clock = std::chrono::steady_clock;
  // A folder renamed away from a watched folder; where it went is known
  // from the event that follows, or it left the tree.
  struct Departure {
    uint32_t cookie;
    std::filesystem::path from;
    Clock::time_point deadline;
  };
  struct Pending {
    std::filesystem::path folder;
    bool announce;
  };

  InotifyWatcher(int inotify_fd, int stop_fd, ChangeHandler handler, AddWatch add_watch);
  bool add_watch(const std::filesystem::path& folder);
  void list_some();
  void list(const Pending& pending);
  void follow_rename(const std::filesystem::path& from, const std::filesystem::path& to);
  void forget(const std::filesystem::path& folder);
  void run();
  void handle(const inotify_event& event);

  int fd_;
  int stop_fd_;
  ChangeHandler handler_;
  AddWatch add_watch_;
  bool recursive_ = false;
  int root_wd_ = -1;  // tree watchers: the watch on the root folder itself
  bool limit_told_ = false;
  std::string file_name_;  // file watchers: the one name that counts
  std::unordered_map<int, std::filesystem::path> folders_;  // watch descriptor → folder
  std::deque<Pending> to_list_;  // watched folders whose entries are not yet looked at
  std::optional<Departure> departure_;
  std::thread thread_;
};

}  // namespace pm
