// The document walk: folders listed and documents read on every reader at
// once, handed to the command in visiting order as they come, so that a
// command that has its answer early (a search at its limit) stops the walk
// there, before the rest of the folder is even listed.
//
// The walk is a parallel map over a tree of steps: a folder's step lists it,
// gives its subfolders' steps and reads its own files. The map hands a
// step's answer over after those of the steps it gave, which is the
// visiting order (subfolders before the files of their folder). A folder
// with many files gives them as reading steps of a few files each, after
// its subfolders, so that a walk that stops early stops inside it too.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <utility>

#include "base/parallel_map.hpp"
#include "base/text.hpp"
#include "files.hpp"
#include "walk.hpp"

namespace pm {

namespace {

// Documents read in one step: few enough that a search stopping at its
// limit has read little past it, enough that the step costs more than
// handing it over.
constexpr std::size_t kDocumentsPerStep = 16;

// The calling thread reads alone for its first steps: a search that has
// its answer there starts no reader.
constexpr std::size_t kStepsAlone = 8;

// Steps mapped ahead of the one merged next, per reader.
constexpr std::size_t kStepsAheadPerReader = 16;

struct Step {
  std::string rel;  // the folder's, "" or ending in "/"
  int depth = 0;
  bool read = false;               // reading `files` alone, else listing the folder
  std::vector<std::string> files;  // names in the folder: what is read
};

// What a step's reading found: the document, what its scan answered.
using Found = std::vector<std::pair<std::string, std::any>>;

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
  Walk(const RootRef& root, bool include_data, const DocumentVisitor& visitor)
      : root_(root), include_data_(include_data), visitor_(visitor) {}

  Found map(const Step& step, const ParallelMapSteps<Step, Found>::Give& give) const {
    if (abandoned()) return {};
    if (step.read) return read(step.rel, step.files);
    std::vector<Step> more;
    std::vector<std::string> files;
    const std::optional<ListedFolder> folder = list(step, more, files);
    if (!folder) return {};
    if (files.size() <= kDocumentsPerStep) {
      // The subfolders are listed and read meanwhile; the files are opened
      // in the folder just listed, its path not looked up again.
      give(std::move(more));
      return read_in(folder->fd.get(), step.rel, files);
    }
    for (std::size_t k = 0; k < files.size(); k += kDocumentsPerStep) {
      Step part{step.rel, step.depth, true, {}};
      const auto end = files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), k + kDocumentsPerStep));
      part.files.assign(std::make_move_iterator(files.begin() + static_cast<std::ptrdiff_t>(k)),
                        std::make_move_iterator(end));
      more.push_back(std::move(part));
    }
    give(std::move(more));
    return {};
  }

  bool merge(Found& found) const {
    if (abandoned()) return false;
    DocumentRef doc;
    for (auto& [rel, what] : found) {
      doc.rel = std::move(rel);
      if (!visitor_.merge(doc, what)) {
        // The readers still at work stop at their next document.
        merged_all_.store(true, std::memory_order_relaxed);
        return false;
      }
      if (abandoned()) return false;
    }
    return true;
  }

 private:
  bool abandoned() const {
    return merged_all_.load(std::memory_order_relaxed) || (visitor_.abandoned && visitor_.abandoned());
  }

  // Gives the subfolders' steps and the folder's files; nothing when the
  // folder cannot be listed.
  std::optional<ListedFolder> list(const Step& step, std::vector<Step>& more, std::vector<std::string>& files) const {
    std::optional<ListedFolder> folder;
    if (step.rel.empty()) {
      folder = list_root(root_, include_data_, nullptr);
    } else {
      // Opened beneath the root by its path: nothing is held open between
      // a folder's listing and its subfolders'. The document walk names no
      // folder it could not read.
      folder = list_below_root(root_, step.rel, include_data_, nullptr);
    }
    if (!folder) return std::nullopt;
    // A folder entered at the depth limit is treated as empty: not even listed.
    if (step.depth + 1 < kMaxWalkDepth)
      for (const FolderEntry& f : folder->listing.folders)
        more.push_back(Step{step.rel + f.name() + "/", step.depth + 1, false, {}});
    files.reserve(folder->listing.files.size());
    for (const FolderEntry& f : folder->listing.files) files.push_back(f.name());
    return folder;
  }

  Found read(const std::string& rel, const std::vector<std::string>& files) const {
    Fd folder(open_beneath(root_.fd, without_slash(rel), O_PATH | O_DIRECTORY));
    if (!folder.valid()) return {};  // gone or replaced meanwhile: its documents are unreadable
    return read_in(folder.get(), rel, files);
  }

  Found read_in(int folder_fd, const std::string& rel, const std::vector<std::string>& files) const {
    Found found;
    // One buffer per reader, kept from document to document.
    thread_local std::string text;
    DocumentRef doc;
    for (std::size_t k = 0; k < files.size() && !abandoned(); ++k) {
      if (!read_document(folder_fd, files[k], text)) continue;
      doc.rel = rel + files[k];
      std::any what = visitor_.scan(doc, text);
      if (what.has_value()) found.emplace_back(std::move(doc.rel), std::move(what));
    }
    // A large document's buffer is not kept for the life of the thread.
    if (text.capacity() > 1 << 20) text = std::string();
    return found;
  }

  const RootRef& root_;
  const bool include_data_;
  const DocumentVisitor& visitor_;
  mutable std::atomic<bool> merged_all_{false};  // the command has its answer
};

}  // namespace

void document_walk(const RootRef& root, bool include_data, unsigned threads, const DocumentVisitor& visitor) {
  const Walk walk(root, include_data, visitor);
  threads = std::max(threads, 1u);
  ParallelMapSteps<Step, Found> steps;
  steps.map = [&](const Step& step, const ParallelMapSteps<Step, Found>::Give& give) { return walk.map(step, give); };
  steps.take = [&](Step&, Found& found) { return walk.merge(found); };
  // The readers open and close thousands of files: each on a table of its own.
  steps.thread_start = [&] { take_own_file_table(root.fd); };
  steps.alone_for = kStepsAlone;
  std::vector<Step> top(1);  // the root's listing
  parallel_map(std::move(top), threads, kStepsAheadPerReader * threads, std::move(steps));
}

}  // namespace pm
