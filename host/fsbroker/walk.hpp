#pragma once
// The folder entry rules shared by the tree and the document walk, and the
// document walk itself (search and backlinks read every document with it).
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "files.hpp"

namespace pm {

// A folder entered at this depth or deeper is treated as empty.
inline constexpr int kMaxWalkDepth = 32;

class FolderEntry {
 public:
  static FolderEntry from_raw(std::string_view raw, unsigned char type);

  const std::string& name() const { return name_; }  // as text, U+FFFD for bytes that are not UTF-8
  const std::string& raw() const { return raw_.empty() ? name_ : raw_; }  // as stored
  const std::string& key() const { return key_.empty() ? name_ : key_; }  // lower-cased: the sibling order
  unsigned char type() const { return type_; }  // DT_DIR or DT_REG
  bool raw_differs() const { return !raw_.empty(); }

 private:
  // A walk holds one entry per listed name: the raw name and the key are
  // kept apart only where they differ from the name.
  std::string name_, raw_, key_;
  unsigned char type_ = 0;
};

struct FolderListing {
  std::vector<FolderEntry> folders;  // sorted
  std::vector<FolderEntry> files;    // sorted, kinds filtered by include_data
};

// Lists an open folder by the entry rules: no dot names, no links, no
// special files, files by kind; folders and files each in sibling order.
// Fails with the io text only when the folder itself cannot be listed.
// Reads from `dir_fd`'s own position: pass a freshly opened folder.
Result<FolderListing> list_folder(int dir_fd, bool include_data);

// Opens a listed subfolder for listing, never through a link. A folder that
// is gone or was replaced meanwhile answers an invalid descriptor (skip it,
// like any other entry error); one that cannot be opened fails the walk.
Result<Fd> open_subfolder(int dir_fd, const FolderEntry& entry);

// Runs visit(k, folder) for every listed subfolder k of the open folder
// `dir_fd`, on up to `threads` threads; a subfolder that vanished is
// skipped. Answers the failure of the first failing subfolder in listing
// order, which is the failure a walk one folder after another would meet.
Result<Unit> for_each_subfolder(int dir_fd, const std::vector<FolderEntry>& folders, unsigned threads,
                                const std::function<Result<Unit>(std::size_t k, int folder_fd)>& visit);

// Stable sort by the sibling order.
void sort_siblings(std::vector<FolderEntry>& entries);

struct DocumentRef {
  std::string rel;      // root-relative text
  std::string raw_rel;  // the same as stored bytes, kept only where it differs
  const std::string& raw() const { return raw_rel.empty() ? rel : raw_rel; }
};

// Every document below the root in visiting order: subfolders (in order)
// before the files of their folder. The root's subfolders are listed on up
// to `threads` threads. Once `abandoned` answers true, no further folder is
// listed and the list is incomplete.
Result<std::vector<DocumentRef>> list_documents(const RootRef& root, bool include_data,
                                                unsigned threads = 1,
                                                const std::function<bool()>& abandoned = nullptr);

// How a walk hands documents to its command. `scan` may run on several
// threads at once, once per readable document (at most 5 MiB, regular,
// valid UTF-8); `merge` runs on the calling thread in visiting order, once
// per document, after that document's scan, and stops the reading when it
// answers false (nothing later can change the answer).
struct DocumentVisitor {
  std::function<void(std::size_t count)> begin;  // once, after the listing
  std::function<void(std::size_t index, const DocumentRef& doc, std::string_view text)> scan;
  std::function<bool(std::size_t index, const DocumentRef& doc)> merge;
  // Optional, asked from any thread between folders and documents: once it
  // answers true (and it must keep answering true) the walk lists, reads
  // and merges nothing more, and what it gave its command is incomplete.
  std::function<bool()> abandoned;
};

// Lists every folder first (a folder that cannot be listed fails the walk
// before anything is read), then reads the documents with up to `threads`
// readers. Answers the number of documents listed.
Result<std::size_t> document_walk(const RootRef& root, bool include_data, unsigned threads,
                                  const DocumentVisitor& visitor);

// Readers for a walk on this machine.
unsigned walk_threads();

}  // namespace pm
