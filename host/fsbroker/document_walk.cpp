// The document walk: folders listed and documents read on every reader at
// once, handed to the command in visiting order as they come, so that a
// command that has its answer early (a search at its limit) stops the walk
// there, before the rest of the folder is even listed.
//
// Every folder is a node. Listing a node makes its subfolders' nodes and
// two kinds of work: listing each subfolder, and reading the node's own
// files (its "run"). The calling thread goes through the nodes in visiting
// order (every subfolder, in order, before the node's own run) and merges
// each run once it is read. Work is taken in that same order: a listing's
// place is its node's path of subfolder numbers, a run's place is after
// every node below it, so the earliest work waiting is always the one the
// merge needs next, and the merge does it itself when no reader has.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <queue>
#include <thread>

#include "base/text.hpp"
#include "files.hpp"
#include "walk.hpp"

namespace pm {

namespace {

struct Node {
  std::string rel;  // "" or ending in "/"
  int depth = 0;
  std::vector<std::uint32_t> place;  // subfolder numbers from the root
  bool listed = false, read = false;
  std::vector<Node*> folders;
  std::vector<std::string> files;
  std::vector<std::pair<std::size_t, std::any>> found;  // file number, what its scan answered
};

struct Work {
  Node* node;
  bool run;  // reading the node's files, else listing it
};

// A run's place is its node's with a number past every subfolder's.
bool later(const Work& a, const Work& b) {
  const auto& pa = a.node->place;
  const auto& pb = b.node->place;
  const std::size_t n = std::min(pa.size(), pb.size());
  for (std::size_t k = 0; k < n; ++k)
    if (pa[k] != pb[k]) return pa[k] > pb[k];
  if (pa.size() == pb.size()) return a.run && !b.run;
  // One is an ancestor of the other: the ancestor's run comes after, its listing before.
  return pa.size() < pb.size() ? a.run : !b.run;
}

// Answers true and fills `text` when the document is one the walks read. Its
// folder was opened beneath the root without links; the name is opened
// without following a link either.
bool read_document(int folder_fd, const std::string& name, std::string& text) {
  int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  Fd owner(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxDocumentBytes) return false;
  if (read_regular(fd, st, text) != 0) return false;
  return text::valid_utf8(text);
}

std::string_view without_slash(const std::string& rel) {
  return rel.empty() ? std::string_view() : std::string_view(rel).substr(0, rel.size() - 1);
}

class Walk {
 public:
  Walk(const RootRef& root, bool include_data, unsigned threads, const DocumentVisitor& visitor)
      : root_(root), include_data_(include_data), threads_(std::max(threads, 1u)), visitor_(visitor),
        window_(32 * std::size_t(threads_)) {}

  void run() {
    Node& top = nodes_.emplace_back();
    queue_.push(Work{&top, false});
    std::vector<std::thread> pool;
    // The calling thread works too, whenever the merge waits for the next work.
    for (unsigned t = 1; t < threads_; ++t) pool.emplace_back([this] { serve(); });
    try {
      merge(top);
    } catch (...) {
      std::lock_guard lock(m_);
      if (!failure_) failure_ = std::current_exception();
    }
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : pool) t.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  bool abandoned() const { return visitor_.abandoned && visitor_.abandoned(); }

  // Whether the earliest work may start now: a listing always may (it is
  // small, and what it holds is names), the merge's next run always may,
  // other runs only while fewer than `window_` documents are read ahead of
  // the merge, so that a walk that stops early has read little past its end.
  bool may_take(const Work& w) const { return !w.run || w.node == awaited_ || docs_ahead_ < window_; }

  // The readers: the earliest work that may start, until the walk stops.
  void serve() {
    std::unique_lock lock(m_);
    while (true) {
      if (stop_) return;
      if (queue_.empty() || !may_take(queue_.top())) {
        ++idle_;
        wake_.wait(lock);
        --idle_;
        continue;
      }
      Work w = take();
      lock.unlock();
      perform(w);
      lock.lock();
    }
  }

  // Under the lock.
  Work take() {
    Work w = queue_.top();
    queue_.pop();
    if (w.run) docs_ahead_ += w.node->files.size();
    return w;
  }

  void perform(const Work& w) {
    try {
      if (!abandoned()) w.run ? read(*w.node) : list(*w.node);
    } catch (...) {
      std::lock_guard lock(m_);
      if (!failure_) failure_ = std::current_exception();
    }
    bool wake_merge;
    {
      std::lock_guard lock(m_);
      (w.run ? w.node->read : w.node->listed) = true;
      wake_merge = merge_waiting_ && w.node == awaited_;
    }
    if (wake_merge) done_.notify_one();
  }

  void list(Node& node) {
    std::optional<ListedFolder> folder;
    if (node.rel.empty()) {
      folder = list_root(root_, include_data_, nullptr);
    } else {
      // Opened beneath the root by its path: nothing is held open between
      // a folder's listing and its subfolders'.
      // The document walk names no folder it could not read: one that is
      // gone, replaced or unreadable is passed over alike.
      const int fd = open_beneath(root_.fd, without_slash(node.rel), O_RDONLY | O_DIRECTORY);
      if (fd < 0) return;
      folder = list_or_note(Fd(fd), node.rel, include_data_, nullptr);
    }
    if (!folder) return;
    for (const FolderEntry& f : folder->listing.files) node.files.push_back(f.name());
    std::vector<Work> more;
    more.reserve(folder->listing.folders.size() + 1);
    // A folder entered at the depth limit is treated as empty: not even listed.
    const bool deeper = node.depth + 1 < kMaxWalkDepth;
    std::lock_guard lock(m_);
    if (deeper) {
      for (std::size_t k = 0; k < folder->listing.folders.size(); ++k) {
        Node& sub = nodes_.emplace_back();
        sub.rel = node.rel + folder->listing.folders[k].name() + "/";
        sub.depth = node.depth + 1;
        sub.place = node.place;
        sub.place.push_back(static_cast<std::uint32_t>(k));
        node.folders.push_back(&sub);
        more.push_back(Work{&sub, false});
      }
    }
    if (!node.files.empty()) more.push_back(Work{&node, true});
    for (const Work& w : more) queue_.push(w);
    if (idle_ > 0) {
      for (std::size_t k = 0; k < std::min<std::size_t>(more.size(), idle_); ++k) wake_.notify_one();
    }
  }

  void read(Node& node) {
    Fd folder(open_beneath(root_.fd, without_slash(node.rel), O_PATH | O_DIRECTORY));
    if (!folder.valid()) return;  // gone or replaced meanwhile: its documents are unreadable
    std::string text;
    DocumentRef doc;
    for (std::size_t k = 0; k < node.files.size() && !abandoned(); ++k) {
      if (!read_document(folder.get(), node.files[k], text)) continue;
      doc.rel = node.rel + node.files[k];
      std::any found = visitor_.scan(doc, text);
      if (found.has_value()) node.found.emplace_back(k, std::move(found));
    }
  }

  // Waits until the node's listing or run is done, doing it here when it is
  // the earliest work and no reader has taken it. Answers false once the
  // walk is to stop.
  bool await(Node& node, bool run) {
    std::unique_lock lock(m_);
    awaited_ = &node;
    while (!(run ? node.read : node.listed)) {
      if (failure_) return false;
      if (!queue_.empty() && queue_.top().node == &node && queue_.top().run == run) {
        Work w = take();
        lock.unlock();
        perform(w);
        lock.lock();
        continue;
      }
      // Not the earliest waiting: a reader has it and will say when it is done.
      merge_waiting_ = true;
      done_.wait(lock);
      merge_waiting_ = false;
    }
    awaited_ = nullptr;
    return !failure_;
  }

  // Merges the node's documents after its subfolders'. Answers false once
  // the walk is to stop.
  bool merge(Node& node) {
    if (abandoned() || !await(node, false)) return false;
    for (Node* sub : node.folders)
      if (!merge(*sub)) return false;
    if (!node.files.empty()) {
      if (!await(node, true)) return false;
      DocumentRef doc;
      for (auto& [k, found] : node.found) {
        if (abandoned()) return false;
        doc.rel = node.rel + node.files[k];
        if (!visitor_.merge(doc, found)) return false;
      }
      bool wake;
      {
        std::lock_guard lock(m_);
        const std::size_t before = docs_ahead_;
        docs_ahead_ -= node.files.size();
        // Readers wait for room only when it ran out; they are woken once
        // half of it is free again, not for every run merged (a wake-up
        // costs more than a small run's reading).
        wake = idle_ > 0 && before >= window_ / 2 && docs_ahead_ < window_ / 2;
      }
      if (wake) wake_.notify_all();
    }
    // Merged: what the node held is not needed again.
    node.files = {};
    node.found = {};
    node.folders = {};
    return true;
  }

  const RootRef& root_;
  const bool include_data_;
  const unsigned threads_;
  const DocumentVisitor& visitor_;
  const std::size_t window_;

  std::mutex m_;
  std::condition_variable wake_, done_;
  std::deque<Node> nodes_;  // stable addresses
  std::priority_queue<Work, std::vector<Work>, decltype(&later)> queue_{&later};
  Node* awaited_ = nullptr;
  bool merge_waiting_ = false;
  std::size_t docs_ahead_ = 0, idle_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void document_walk(const RootRef& root, bool include_data, unsigned threads, const DocumentVisitor& visitor) {
  Walk(root, include_data, threads, visitor).run();
}

}  // namespace pm
