#pragma once
// Change notification on inotify. A file watcher watches the file's folder
// and keeps the events for the file's own name, so that a save that renames
// a temporary file over the document keeps being seen (a watch on the inode
// would go deaf after the first such save). A tree watcher watches every
// folder below its root, hidden ones included, and adds folders as they
// appear. Each watcher owns its thread; destroying it stops the thread.
#include <sys/inotify.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "watch/change_watcher.hpp"
#include "base/result.hpp"

namespace pm {

enum class ChangeKind { Created, Removed, ModifiedName, ModifiedOther, Other };

struct ChangeNotice {
  bool error = false;  // the kernel dropped events (queue overflow)
  ChangeKind kind = ChangeKind::Other;
};

using ChangeHandler = std::function<void(const ChangeNotice&)>;

class InotifyWatcher final : public ChangeWatcher {
 public:
  static Result<std::unique_ptr<InotifyWatcher>> watch_file(const std::filesystem::path& file, ChangeHandler handler);
  static Result<std::unique_ptr<InotifyWatcher>> watch_tree(const std::filesystem::path& folder,
                                                            ChangeHandler handler);
  ~InotifyWatcher() override;

 private:
  InotifyWatcher(int inotify_fd, int stop_fd, ChangeHandler handler);
  void add_tree(const std::filesystem::path& folder, bool announce);
  void run();
  void handle(const ::inotify_event& event);

  int fd_;
  int stop_fd_;
  ChangeHandler handler_;
  bool recursive_ = false;
  std::string file_name_;  // file watchers: the one name that counts
  std::unordered_map<int, std::filesystem::path> folders_;  // watch descriptor → folder
  std::thread thread_;
};

}  // namespace pm
