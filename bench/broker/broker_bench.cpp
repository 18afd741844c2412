// Times the broker's commands against command-line anchors on the corpus of
// make_corpus, warm cache, interleaved over several rounds in one run, and
// prints medians and ratios against the goals.
//
//   broker_bench CORPUS [ROUNDS]
//
// Anchors: ripgrep (rg -i -F --count-matches, -j1 and default threads; the
// search options' rows with ripgrep's same flags: -i for a regular
// expression, -s -F for match case, -i -F -w for whole word) for
// the search, find -printf | sort for the tree, rg -c -F with the two
// link forms for the backlinks (ripgrep on all cores). The 20,000-note
// corpus copied five times into one root (notes-100k, when present) gives
// the rows that grow with the folder. Beside every row, the host memory a
// command leaves resident and its peak, each command in a fresh process.
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/broker.hpp"
#include "base/json_text.hpp"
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
  long rss_kb = 0, peak_kb = 0;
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
  pm::share_heaps();  // as the reader does
  const fs::path corpus = *pm::canonicalize(argv[1]);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const char* only = std::getenv("PM_BENCH_ONLY");
  const fs::path big = corpus / "notes-20k", huge = corpus / "notes-100k", small = corpus / "notes-2k";
  const std::string hub = hub_of(big);
  if (hub.empty()) {
    std::fprintf(stderr, "no notes-20k.hub in %s: run make_corpus first\n", corpus.c_str());
    return 2;
  }
  const std::string hub_stem = fs::path(hub).stem().string();
  // Each root held as the reader holds it: opened once, by descriptor.
  const pm::Fd big_fd = pm::open_root_folder(big).value(), small_fd = pm::open_root_folder(small).value();
  const pm::RootRef big_root{big, big_fd.get()}, small_root{small, small_fd.get()};
  const bool has_huge = fs::is_directory(huge);
  const pm::Fd huge_fd = has_huge ? pm::open_root_folder(huge).value() : pm::Fd();
  const pm::RootRef huge_root{huge, huge_fd.get()};

  // What the reader does for a command: the broker function, the answer's
  // JSON and the text the bridge sends.
  // PM_WALK_THREADS overrides the reader count, to see how the walk scales.
  const char* forced = std::getenv("PM_WALK_THREADS");
  const unsigned threads = forced ? static_cast<unsigned>(std::atoi(forced)) : pm::walk_threads();
  auto search = [threads](const pm::RootRef& root, const std::string& q, pm::SearchOptions options = {}) {
    (void)pm::json_text(pm::search_json(*pm::fs_search(root, q, false, threads, nullptr, options)));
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
      tasks.push_back({"20k fs_search " + label + " \"" + query + "\"",
                       [&, query] { search(big_root, query); },
                       {{"rg default", rg({"rg", "-i", "-F", "--count-matches", "--", query}, big)},
                        {"rg -j1", rg({"rg", "-j1", "-i", "-F", "--count-matches", "--", query}, big)}},
                       is_ascii ? "<= 0.8 x rg default" : "<= 1.2 x rg default"});
    }
  }
  // The search options, each against ripgrep with the same flags.
  struct Optioned {
    std::string label, query;
    pm::SearchOptions options;
    std::vector<std::string> rg_flags;
  };
  const std::vector<Optioned> optioned = {
      {"regex", "kazen\\w+y", {false, false, true}, {"-i"}},
      // Letters inside the pattern, and none at all: every line goes through RE2.
      {"regex inner", "\\w+enkawy", {false, false, true}, {"-i"}},
      {"regex no letters", "[xz]y[xz]{2}o", {false, false, true}, {"-i"}},
      {"match-case", "Kazenkawy", {true, false, false}, {"-s", "-F"}},
      {"whole-word", "kazenkawy", {false, true, false}, {"-i", "-F", "-w"}},
  };
  for (const Optioned& o : optioned) {
    auto with = [&](std::vector<std::string> head) {
      for (const auto& f : o.rg_flags) head.push_back(f);
      for (const std::string& f : {std::string("--count-matches"), std::string("--"), o.query}) head.push_back(f);
      return rg(head, big);
    };
    tasks.push_back({"20k fs_search " + o.label + " \"" + o.query + "\"",
                     [&, o] { search(big_root, o.query, o.options); },
                     {{"rg default", with({"rg"})}, {"rg -j1", with({"rg", "-j1"})}},
                     "<= 1.2 x rg default"});
  }
  for (const auto& q : {"zyzzogeton", "kazenkawy", "café ΟΔΟΣ", "the"}) {
    std::string query = q;
    tasks.push_back({std::string("2k fs_search \"") + q + "\"",
                     [&, query] { search(small_root, query); }, {}, "< 50 ms"});
  }
  // The rows that grow with the folder, at 20,000 and 100,000 notes.
  struct Size {
    std::string label;
    fs::path dir;
    const pm::RootRef* root;
    std::string hub;
  };
  std::vector<Size> sizes = {{"20k", big, &big_root, hub}};
  if (has_huge) sizes.push_back({"100k", huge, &huge_root, "copy-1/" + hub});
  for (const Size& z : sizes) {
    const pm::RootRef& root = *z.root;
    const fs::path dir = z.dir;
    const std::string target = z.hub;
    tasks.push_back({z.label + " fs_search rare \"zyzzogeton\"", [&, &root = root] { search(root, "zyzzogeton"); },
                     {{"rg default", rg({"rg", "-i", "-F", "--count-matches", "--", "zyzzogeton"}, dir)}},
                     "<= 0.8 x rg default"});
    tasks.push_back({z.label + " fs_search cap \"the\"", [&, &root = root] { search(root, "the"); }, {}, "< 20 ms"});
    tasks.push_back({z.label + " fs_tree",
                     [&, &root = root] {
                       (void)pm::json_text(pm::tree_answer(std::move(*pm::fs_tree(root, false, threads))));
                     },
                     {{"find | sort", [dir] {
                         return run_command({"find '" + dir.string() + "' -printf '%T@ %p\\n' | sort"}, true);
                       }}},
                     "<= 0.8 x find | sort"});
    tasks.push_back({z.label + " fs_backlinks hub",
                     [&, &root = root, target] {
                       (void)pm::json_text(pm::backlinks_json(*pm::fs_backlinks(root, target, threads)));
                     },
                     {{"rg links", rg({"rg", "-c", "-F", "-e", "[[" + hub_stem, "-e", hub_stem + ".md"}, dir)}},
                     "<= 1.0 x rg"});
  }

  // Same answers with one reader as with several, in walk order.
  for (const auto& q : {"zyzzogeton", "kazenkawy", "café ΟΔΟΣ", "the", "ΟΔΟΣ"}) {
    if (only) break;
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

  // PM_BENCH_ONLY keeps the rows whose name holds it (and leaves out the
  // checks and the sequence), to profile one command.
  if (only) std::erase_if(tasks, [only](const Task& t) { return t.name.find(only) == std::string::npos; });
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
  // Host memory of each command, each in a fresh child so that what earlier
  // commands left in the heap does not hide it: resident after the answer
  // was sent and dropped (what the reader keeps), and the peak while it ran.
  auto memory_of = [](const std::function<void()>& work) {
    std::array<long, 2> kb{0, 0};
    int fds[2];
    if (::pipe(fds) != 0) return kb;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::malloc_trim(0);
      std::ofstream("/proc/self/clear_refs") << "5";
      work();
      ::malloc_trim(0);  // as the reader's dispatcher does after every async command
      std::array<long, 2> out{status_kb("VmRSS:"), status_kb("VmHWM:")};
      (void)!::write(fds[1], out.data(), sizeof out);
      ::_exit(0);
    }
    ::close(fds[1]);
    (void)!::read(fds[0], kb.data(), sizeof kb);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return kb;
  };
  for (Task& t : tasks) {
    auto kb = memory_of(t.ours);
    results[t.name].rss_kb = kb[0];
    results[t.name].peak_kb = kb[1];
  }

  std::printf("\n%d rounds, medians; corpus %s; %u readers; host memory: resident after / peak, MB"
              " (this process idle: %.0f MB)\n",
              rounds, corpus.c_str(), threads, memory_of([] {})[0] / 1024.0);
  std::printf("%-44s %9s %14s %10s %7s %15s  %s\n", "task", "ours ms", "anchor", "anchor ms", "ratio", "memory",
              "goal");
  for (Task& t : tasks) {
    Measure& m = results[t.name];
    double ours = m.median();
    char mem[64];
    std::snprintf(mem, sizeof mem, "%.0f / %.0f", m.rss_kb / 1024.0, m.peak_kb / 1024.0);
    if (t.anchors.empty()) {
      std::printf("%-44s %9.1f %14s %10s %7s %15s  %s\n", t.name.c_str(), ours, "", "", "", mem, t.goal.c_str());
      continue;
    }
    for (auto& [label, anchor] : t.anchors) {
      double a = results[t.name + " | " + label].median();
      std::printf("%-44s %9.1f %14s %10.1f %7.2f %15s  %s\n", t.name.c_str(), ours, label.c_str(), a, ours / a, mem,
                  t.goal.c_str());
    }
  }
  // The reader's sequence in one process: what it holds after a tree, a
  // search and the backlinks of the largest folder.
  if (only) return 0;
  const Size& last = sizes.back();
  auto kb = memory_of([&] {
    for (int k = 0; k < 3; ++k) (void)pm::json_text(pm::tree_answer(std::move(*pm::fs_tree(*last.root, false, threads))));
    search(*last.root, "zyzzogeton");
    search(*last.root, "the");
    (void)pm::json_text(pm::backlinks_json(*pm::fs_backlinks(*last.root, last.hub, threads)));
  });
  std::printf("%s tree x3 + searches + backlinks in one process: resident after %.0f MB, peak %.0f MB"
              "  (goal <= 150 MB)\n",
              last.label.c_str(), kb[0] / 1024.0, kb[1] / 1024.0);
  return 0;
}
