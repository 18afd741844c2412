// Times watch_root on a tree of 20,000 folders (most under a hidden .cache,
// as a real home or project folder has them): how long the command holds the
// calling thread, which in the reader is the user-interface thread, and how
// long until every folder is watched, counted from the kernel's own list of
// the watcher's watches.
//
//   watch_bench [FOLDER] [ROUNDS]   (FOLDER is made when missing)
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatch.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kGroups = 20;
constexpr int kPerGroup = 1000;

struct QuietHost final : pm::HostServices {
  void emit(const std::string&, const nlohmann::ordered_json&) override {}
  void run_async(std::function<void()> task) override { task(); }
  void run_dialog(std::function<void()> task) override { task(); }
  pm::Result<void> open_print_window(const std::string&) override { return {}; }
  std::optional<std::string> save_dialog(const std::string&, const std::string&,
                                         const std::vector<pm::FileTypeFilter>&) override {
    return std::nullopt;
  }
  int message_box(const std::string&, const std::string&, const std::vector<std::string>&, int,
                  const std::string&) override {
    return -1;
  }
  pm::Result<void> open_uri(const std::string&) override { return {}; }
};

// 20 groups of 1,000 folders below .cache, plus a few notes beside them.
int make_tree(const fs::path& root) {
  int folders = 0;
  fs::create_directories(root / "notes");
  std::ofstream(root / "notes" / "a.md") << "# a\n";
  for (int g = 0; g < kGroups; ++g) {
    for (int i = 0; i < kPerGroup - 1; ++i) {
      fs::create_directories(root / ".cache" / ("g" + std::to_string(g)) / ("d" + std::to_string(i)));
    }
  }
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory()) ++folders;
  }
  return folders;
}

// The number of watches of every inotify descriptor of this process.
std::size_t watches_now() {
  std::size_t count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return 0;
  while (const dirent* e = ::readdir(dir)) {
    char target[64] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    if (::readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
    if (std::string(target) != "anon_inode:inotify") continue;
    std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
    std::string line;
    while (std::getline(info, line)) count += line.rfind("inotify wd:", 0) == 0;
  }
  ::closedir(dir);
  return count;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "pm-watch-bench";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  if (!fs::exists(root / ".cache")) make_tree(root);
  std::size_t folders = 1;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    folders += it->is_directory();
  }

  pm::AppState state;
  state.root = fs::canonical(root);
  QuietHost host;
  const pm::Dispatcher dispatcher(pm::host_commands());
  std::vector<double> caller_ms, covered_ms;
  for (int r = 0; r < rounds; ++r) {
    {
      std::lock_guard lock(state.root_watcher_lock);
      state.root_watcher.reset();
    }
    const auto t0 = Clock::now();
    bool ok = false;
    dispatcher.dispatch({state, host}, "watch_root", pm::json::object(), [&](pm::Answer a) { ok = a.ok(); });
    const auto t1 = Clock::now();
    if (!ok) {
      std::fprintf(stderr, "watch_root failed\n");
      return 1;
    }
    while (watches_now() < folders && Clock::now() - t0 < std::chrono::seconds(30)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto t2 = Clock::now();
    caller_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    covered_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
  }
  std::printf("%zu folders, %d rounds\n", folders, rounds);
  std::printf("watch_root on the calling (user-interface) thread: median %.2f ms\n", median(caller_ms));
  std::printf("until every folder is watched:                     median %.2f ms\n", median(covered_ms));
  return 0;
}
