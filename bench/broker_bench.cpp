// Times the broker's commands against command-line anchors on the corpus of
// make_corpus, warm cache, interleaved over several rounds in one run, and
// prints medians and ratios against the goals.
//
//   broker_bench CORPUS [ROUNDS]
//
// Anchors: ripgrep (rg -i -F --count-matches, -j1 and default threads) for
// the search, find -printf | sort for the tree, rg -j1 -c -F with the two
// link forms for the backlinks. Peak memory is the process's high-water mark
// over its resident size before each command (reset between commands).
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/broker.hpp"
#include "base/path_text.hpp"
#include "fsbroker/search.hpp"
#include "fsbroker/walk.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double run_command(const std::vector<std::string>& argv, bool shell) {
  auto t0 = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (shell) {
      ::execl("/bin/sh", "sh", "-c", argv[0].c_str(), static_cast<char*>(nullptr));
    } else {
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
    }
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return 0;
}

struct Measure {
  std::vector<double> ms;
  long peak_over_idle_kb = 0;
  double median() {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
  }
};

std::string hub_of(const fs::path& notes) {
  std::ifstream in(notes.string() + ".hub");
  std::string rel;
  std::getline(in, rel);
  return rel;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: broker_bench CORPUS [ROUNDS]\n");
    return 2;
  }
  const fs::path corpus = *pm::canonicalize(argv[1]);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const fs::path big = corpus / "notes-20k", small = corpus / "notes-2k";
  const std::string hub = hub_of(big);
  if (hub.empty()) {
    std::fprintf(stderr, "no notes-20k.hub in %s: run make_corpus first\n", corpus.c_str());
    return 2;
  }
  const std::string hub_stem = fs::path(hub).stem().string();
  // Each root held as the reader holds it: opened once, by descriptor.
  const pm::Fd big_fd = pm::open_root_folder(big).value(), small_fd = pm::open_root_folder(small).value();
  const pm::RootRef big_root{big, big_fd.get()}, small_root{small, small_fd.get()};

  // What the commands run under the root lock: the broker function and the
  // answer's JSON (sending it is the bridge's part).
  const unsigned threads = pm::walk_threads();
  auto search = [threads](const pm::RootRef& root, const std::string& q) {
    (void)pm::search_json(*pm::fs_search(root, q, false, threads));
  };

  struct Task {
    std::string name;
    std::function<void()> ours;
    std::vector<std::pair<std::string, std::function<double()>>> anchors;
    std::string goal;
  };
  auto rg = [&](std::vector<std::string> args, const fs::path& dir) {
    args.push_back(dir.string());
    return [args] { return run_command(args, false); };
  };
  std::vector<Task> tasks;
  const std::vector<std::pair<std::string, std::string>> ascii = {
      {"rare", "zyzzogeton"}, {"common", "kazenkawy"}, {"2-letter", "ae"}};
  const std::vector<std::pair<std::string, std::string>> unicode = {
      {"accented+greek", "café ΟΔΟΣ"}, {"cyrillic", "привет мир"}, {"cjk", "日本語 東京"}};
  for (int kind = 0; kind < 2; ++kind) {
    const bool is_ascii = kind == 0;
    for (const auto& [label, q] : is_ascii ? ascii : unicode) {
      std::string query = q;
      tasks.push_back({"fs_search " + label + " \"" + query + "\"",
                       [&, query] { search(big_root, query); },
                       {{"rg default", rg({"rg", "-i", "-F", "--count-matches", "--", query}, big)},
                        {"rg -j1", rg({"rg", "-j1", "-i", "-F", "--count-matches", "--", query}, big)}},
                       is_ascii ? "<= 0.8 x rg default" : "<= 1.2 x rg default"});
    }
  }
  tasks.push_back({"fs_search cap \"the\"", [&] { search(big_root, "the"); }, {},
                   "< 20 ms"});
  for (const auto& q : {"zyzzogeton", "kazenkawy", "café ΟΔΟΣ", "the"}) {
    std::string query = q;
    tasks.push_back({std::string("fs_search 2k \"") + q + "\"",
                     [&, query] { search(small_root, query); }, {}, "< 50 ms"});
  }
  tasks.push_back({"fs_tree", [&] { (void)pm::tree_json(std::move(*pm::fs_tree(big_root, false, threads))); },
                   {{"find | sort", [&] {
                       return run_command({"find '" + big.string() + "' -printf '%T@ %p\\n' | sort"}, true);
                     }}},
                   "<= 0.8 x find | sort"});
  tasks.push_back({"fs_backlinks hub", [&] { (void)pm::backlinks_json(*pm::fs_backlinks(big_root, hub, threads)); },
                   {{"rg -j1 links", rg({"rg", "-j1", "-c", "-F", "-e", "[[" + hub_stem, "-e", hub_stem + ".md"}, big)}},
                   "<= 1.0 x rg -j1"});

  // Same answers with one reader as with several, in walk order.
  for (const auto& q : {"zyzzogeton", "kazenkawy", "café ΟΔΟΣ", "the", "ΟΔΟΣ"}) {
    auto many = pm::fs_search(big_root, q, false, threads);
    auto one = pm::fs_search(big_root, q, false, 1);
    std::size_t hits = 0;
    for (auto& r : *many) hits += r.hits.size();
    bool same = many->size() == one->size();
    for (std::size_t i = 0; same && i < many->size(); ++i)
      same = (*many)[i].rel == (*one)[i].rel && (*many)[i].hits.size() == (*one)[i].hits.size() &&
             (*many)[i].truncated == (*one)[i].truncated;
    std::printf("check \"%s\": %zu documents, %zu hits, %s the one-reader answer\n", q, many->size(), hits,
                same ? "same as" : "DIFFERENT FROM");
  }

  std::map<std::string, Measure> results;
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms the cache
    for (Task& t : tasks) {
      auto t0 = Clock::now();
      t.ours();
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (round == 0) continue;
      results[t.name].ms.push_back(ms);
      for (auto& [label, anchor] : t.anchors) results[t.name + " | " + label].ms.push_back(anchor());
    }
  }
  // Peak memory of each command over the idle process, each in a fresh
  // child so that what earlier commands left in the heap does not hide it.
  for (Task& t : tasks) {
    int fds[2];
    if (::pipe(fds) != 0) break;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::malloc_trim(0);
      std::ofstream("/proc/self/clear_refs") << "5";
      long idle = status_kb("VmRSS:");
      t.ours();
      long peak = status_kb("VmHWM:") - idle;
      (void)!::write(fds[1], &peak, sizeof peak);
      ::_exit(0);
    }
    ::close(fds[1]);
    long peak = 0;
    (void)!::read(fds[0], &peak, sizeof peak);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    results[t.name].peak_over_idle_kb = peak;
  }

  std::printf("\n%d rounds, medians; corpus %s\n", rounds, corpus.c_str());
  std::printf("%-40s %10s %22s %10s %8s  %s\n", "task", "ours ms", "anchor", "anchor ms", "ratio", "goal");
  for (Task& t : tasks) {
    Measure& m = results[t.name];
    double ours = m.median();
    if (t.anchors.empty()) {
      std::printf("%-40s %10.1f %22s %10s %8s  %s  (peak +%.1f MB)\n", t.name.c_str(), ours, "", "", "",
                  t.goal.c_str(), m.peak_over_idle_kb / 1024.0);
      continue;
    }
    for (auto& [label, anchor] : t.anchors) {
      double a = results[t.name + " | " + label].median();
      std::printf("%-40s %10.1f %22s %10.1f %8.2f  %s  (peak +%.1f MB)\n", t.name.c_str(), ours, label.c_str(), a,
                  ours / a, t.goal.c_str(), m.peak_over_idle_kb / 1024.0);
    }
  }
  std::printf("memory goal: peak over idle <= largest file x 2 + 32 MB (largest note is at most ~60 KB)\n");
  return 0;
}
