#pragma once
// The folder entry rules shared by the tree and the document walk, and the
// document walk itself (search and backlinks read every document with it).
#include <sys/stat.h>

#include <any>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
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
  // `name` is valid UTF-8: the listing leaves out every other name.
  static FolderEntry make(std::string_view name, unsigned char type);

  const std::string& name() const { return name_; }
  const std::string& key() const { return key_.empty() ? name_ : key_; }  // lower-cased: the sibling order
  unsigned char type() const { return type_; }  // DT_DIR or DT_REG

 private:
  // A walk holds one entry per listed name: the key is kept apart only
  // where it differs from the name.
  std::string name_, key_;
  unsigned char type_ = 0;
};

struct FolderListing {
  std::vector<FolderEntry> folders;  // sorted
  std::vector<FolderEntry> files;    // sorted, kinds filtered by include_data
};

// Lists an open folder by the entry rules: no dot names, no links, no
// special files, no names that are not valid UTF-8, files by kind; folders
// and files each in sibling order. Fails with the io text when the folder
// itself cannot be listed. Reads from `dir_fd`'s own position: pass a
// freshly opened folder.
//
// A name that is not UTF-8 has no text the interface could send back that
// names it and nothing else (a stand-in character would merge names and
// could be a real name's), so no walk lists it: the tree, the search and
// the backlinks leave it out alike, as they do a hidden name.
Result<FolderListing> list_folder(int dir_fd, bool include_data);

// The folders a walk could not open or list, by root-relative path ("" for
// the root itself). Shared by the threads of one walk.
class UnreadableFolders {
 public:
  void add(std::string rel);
  std::vector<std::string> sorted() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> rels_;
};

// A folder opened and listed for a walk.
struct ListedFolder {
  Fd fd;
  FolderListing listing;
};

// The one rule for a folder a walk meets: one that is gone or was replaced
// by something else meanwhile is skipped; one that cannot be opened or
// listed (no permission, an I/O error) is skipped too and noted in
// `unreadable` (when given), and the walk goes on with the rest, as it
// does past an entry it cannot read. `opened` is the folder's descriptor,
// invalid when it is gone, or the failure to open it.
std::optional<ListedFolder> list_or_note(Result<Fd> opened, const std::string& rel, bool include_data,
                                         UnreadableFolders* unreadable);

// The root folder listed by that rule.
std::optional<ListedFolder> list_root(const RootRef& root, bool include_data, UnreadableFolders* unreadable);

// A folder below the root listed by that rule, opened by its root-relative
// path (a final "/" allowed) beneath the root's descriptor without links,
// so that nothing needs to be held open between a folder and its
// subfolders. It is noted by its path without the final "/".
std::optional<ListedFolder> list_below_root(const RootRef& root, std::string_view rel, bool include_data,
                                            UnreadableFolders* unreadable);

// Runs visit(k, folder) for every listed subfolder k of the open folder
// `dir_fd` (whose root-relative path is `rel`, "" or ending in "/") that
// can be listed, on up to `threads` threads; the others are passed over by
// the rule of list_or_note.
void for_each_subfolder(int dir_fd, const std::string& rel, const std::vector<FolderEntry>& folders,
                        bool include_data, unsigned threads, UnreadableFolders* unreadable,
                        const std::function<void(std::size_t k, const ListedFolder& folder)>& visit);

// Stable sort by the sibling order.
void sort_siblings(std::vector<FolderEntry>& entries);

struct DocumentRef {
  std::string rel;  // root-relative text, the stored names themselves
};

// Every document below the root in visiting order: subfolders (in order)
// before the files of their folder. The root's subfolders are listed on up
// to `threads` threads. Once `abandoned` answers true, no further folder is
// listed and the list is incomplete. Folders that cannot be read are left
// out (and noted in `unreadable` when it is given).
std::vector<DocumentRef> list_documents(const RootRef& root, bool include_data, unsigned threads = 1,
                                        const std::function<bool()>& abandoned = nullptr,
                                        UnreadableFolders* unreadable = nullptr);

// How a walk hands documents to its command. `scan` may run on several
// threads at once, once per readable document (at most 5 MiB, regular,
// valid UTF-8), and answers what the document adds (nothing: an empty
// value); `merge` runs on the calling thread in visiting order, once per
// document that added something, and stops the walk when it answers false
// (nothing later can change the answer): no further folder is listed or
// read.
struct DocumentVisitor {
  std::function<std::any(const DocumentRef& doc, std::string_view text)> scan;
  std::function<bool(const DocumentRef& doc, std::any& found)> merge;
  // Optional, asked from any thread between folders and documents: once it
  // answers true (and it must keep answering true) the walk lists, reads
  // and merges nothing more, and what it gave its command is incomplete.
  std::function<bool()> abandoned;
};

// Lists folders and reads documents with up to `threads` readers (the
// calling thread among them), in visiting order as far as the merge goes;
// a folder that cannot be read is left out.
void document_walk(const RootRef& root, bool include_data, unsigned threads, const DocumentVisitor& visitor);

// Readers for a walk on this machine: every core.
unsigned walk_threads();

// Caps the process's heaps (malloc's arenas) at a few. Each new thread gets
// a heap of its own, up to eight per core, and a heap keeps some of what
// was freed in it even after malloc_trim: a reader that starts a walk on
// all 15 cores of a machine kept some 40 MB more resident after its walks
// than with eight heaps, which the walks share at no cost in speed. For the
// start of a process, before its threads.
void share_heaps();

}  // namespace pm
