#include "walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "confine.hpp"
#include "files.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"

namespace pm {

namespace fs = std::filesystem;

namespace {

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// The entry's kind without following it: a link is never entered or read,
// and a FIFO, socket or device is not a document.
unsigned char entry_type(int dir_fd, const char* name, unsigned char d_type) {
  if (d_type != DT_UNKNOWN) return d_type;
  struct stat st;
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISREG(st.st_mode)) return DT_REG;
  return DT_LNK;  // anything else is skipped like a link
}

}  // namespace

FolderEntry FolderEntry::make(std::string_view name, unsigned char type) {
  FolderEntry e;
  e.type_ = type;
  e.name_ = name;
  std::string key = text::to_lower(e.name_);
  if (key != e.name_) e.key_ = std::move(key);
  return e;
}

void sort_siblings(std::vector<FolderEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FolderEntry& a, const FolderEntry& b) { return a.key() < b.key(); });
}

Result<FolderListing> list_folder(int dir_fd, bool include_data) {
  FolderListing out;
  alignas(8) char buf[32768];
  const int fd = dir_fd;
  while (true) {
    long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (n == 0) break;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.') continue;  // ".", ".." and every hidden name
      unsigned char type = entry_type(dir_fd, name, d->d_type);
      if (type != DT_DIR && type != DT_REG) continue;
      std::string_view stored(name, std::strlen(name));
      if (type == DT_REG && !is_markdown_name(stored) && !(include_data && is_data_name(stored))) continue;
      if (!text::valid_utf8(stored)) continue;
      (type == DT_DIR ? out.folders : out.files).push_back(FolderEntry::make(stored, type));
    }
  }
  sort_siblings(out.folders);
  sort_siblings(out.files);
  return out;
}

namespace {

// A folder opened for listing (a descriptor, or -errno): one that is gone
// or was replaced meanwhile (by a file, or a link on the way) answers an
// invalid descriptor, one that cannot be opened its io text.
Result<Fd> opened_for_listing(int fd) {
  if (fd >= 0) return Fd(fd);
  if (fd == -ENOENT || fd == -ENOTDIR || fd == -ELOOP || fd == -EXDEV) return Fd();
  return fail(io_error_text(-fd));
}

// A listed subfolder, never through a link.
Result<Fd> open_subfolder(int dir_fd, const FolderEntry& entry) {
  const int fd = ::openat(dir_fd, entry.name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return opened_for_listing(fd >= 0 ? fd : -errno);
}

}  // namespace

void UnreadableFolders::add(std::string rel) {
  std::lock_guard lock(lock_);
  rels_.push_back(std::move(rel));
}

std::vector<std::string> UnreadableFolders::sorted() const {
  std::lock_guard lock(lock_);
  std::vector<std::string> out = rels_;
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<ListedFolder> list_or_note(Result<Fd> opened, const std::string& rel, bool include_data,
                                         UnreadableFolders* unreadable) {
  auto note = [&] {
    if (unreadable) unreadable->add(rel);
    return std::nullopt;
  };
  if (!opened) return note();
  if (!opened->valid()) return std::nullopt;
  auto listing = list_folder(opened->get(), include_data);
  if (!listing) return note();
  return ListedFolder{std::move(*opened), std::move(*listing)};
}

std::optional<ListedFolder> list_root(const RootRef& root, bool include_data, UnreadableFolders* unreadable) {
  return list_or_note(open_root_for_listing(root), "", include_data, unreadable);
}

std::optional<ListedFolder> list_below_root(const RootRef& root, std::string_view rel, bool include_data,
                                            UnreadableFolders* unreadable) {
  const std::string_view names = rel.ends_with('/') ? rel.substr(0, rel.size() - 1) : rel;
  return list_or_note(opened_for_listing(open_beneath(root.fd, names, O_RDONLY | O_DIRECTORY)), std::string(names),
                      include_data, unreadable);
}

namespace {

// Runs work(i) for every i below n on up to `threads` threads, the calling
// one included; whatever a piece of work throws is passed on after all have
// stopped.
void parallel_for(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& work) {
  if (threads <= 1 || n < 2) {
    for (std::size_t i = 0; i < n; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex m;
  std::exception_ptr failure;
  auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < n;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard lock(m);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < n; ++t) pool.emplace_back(run);
  run();
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

bool asked_to_stop(const std::function<bool()>& abandoned) { return abandoned && abandoned(); }

// `rel` is the folder's root-relative path, "" or ending in "/".
void collect_documents(int dir_fd, const FolderListing& listing, const std::string& rel, int depth,
                       bool include_data, unsigned threads, const std::function<bool()>& abandoned,
                       UnreadableFolders* unreadable, std::vector<DocumentRef>& out) {
  if (asked_to_stop(abandoned)) return;
  // A folder entered at the depth limit is treated as empty: not even listed.
  if (depth + 1 < kMaxWalkDepth) {
    // One thread appends in order as it goes; several fill a part each.
    std::vector<std::vector<DocumentRef>> parts(threads > 1 ? listing.folders.size() : 0);
    for_each_subfolder(dir_fd, rel, listing.folders, include_data, threads, unreadable,
                       [&](std::size_t k, const ListedFolder& sub) {
                         collect_documents(sub.fd.get(), sub.listing, rel + listing.folders[k].name() + "/",
                                           depth + 1, include_data, 1, abandoned, unreadable,
                                           parts.empty() ? out : parts[k]);
                       });
    for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(out));
  }
  for (const FolderEntry& f : listing.files) out.push_back(DocumentRef{rel + f.name()});
}

}  // namespace

void for_each_subfolder(int dir_fd, const std::string& rel, const std::vector<FolderEntry>& folders,
                        bool include_data, unsigned threads, UnreadableFolders* unreadable,
                        const std::function<void(std::size_t k, const ListedFolder& folder)>& visit) {
  parallel_for(folders.size(), threads, [&](std::size_t k) {
    auto sub = list_or_note(open_subfolder(dir_fd, folders[k]), rel + folders[k].name(), include_data, unreadable);
    if (sub) visit(k, *sub);
  });
}

std::vector<DocumentRef> list_documents(const RootRef& root, bool include_data, unsigned threads,
                                        const std::function<bool()>& abandoned, UnreadableFolders* unreadable) {
  std::vector<DocumentRef> out;
  auto top = list_root(root, include_data, unreadable);
  if (top) collect_documents(top->fd.get(), top->listing, "", 0, include_data, threads, abandoned, unreadable, out);
  return out;
}

// Every core: the document walk's readers each open and close on a table of
// files of their own (take_own_file_table), so they no longer wait for one
// another on the kernel's lock of the shared one.
unsigned walk_threads() { return std::max(std::thread::hardware_concurrency(), 1u); }

void share_heaps() { ::mallopt(M_ARENA_MAX, 8); }

}  // namespace pm
