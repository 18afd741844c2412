#include "registry/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "core/posix_file.hpp"
#include "registry/store_format.hpp"

namespace pm::registry {

namespace fs = std::filesystem;
using previewer::FileDescriptor;

namespace {

RegErrc code_of(int err) {
  return (err == EACCES || err == EPERM || err == EROFS) ? RegErrc::access_denied : RegErrc::io;
}

RegError write_error(const fs::path& file, int err) {
  return RegError{code_of(err), "cannot write the registry store " + file.string() + ": " + std::strerror(err)};
}

std::string temp_prefix(const fs::path& file) { return file.filename().string() + ".tmp-"; }

// Temporary files are only made by a writer holding the lock, so any left
// when the lock is taken belong to a writer that died.
void remove_stale_temporaries(const fs::path& file) {
  DIR* dir = ::opendir(file.parent_path().c_str());
  if (dir == nullptr) return;
  const std::string prefix = temp_prefix(file);
  while (dirent* e = ::readdir(dir)) {
    if (std::string_view(e->d_name).starts_with(prefix)) ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

// The new content in a temporary file beside the store, on disk before it
// takes the store's name, and the name change on disk too.
RegStatus replace_atomically(const fs::path& file, std::string_view text) {
  std::string temp = (file.parent_path() / (temp_prefix(file) + "XXXXXX")).string();
  FileDescriptor out(::mkostemp(temp.data(), O_CLOEXEC));
  if (!out.valid()) return write_error(file, errno);
  int err = 0;
  if (!previewer::writeAll(out.get(), text) || ::fchmod(out.get(), 0644) != 0 || ::fsync(out.get()) != 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), file.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return write_error(file, err);
  }
  FileDescriptor folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return Done{};
}

RegResult<std::string> read_whole(const fs::path& file) {
  FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) {
    if (errno == ENOENT) return std::string();
    int err = errno;
    return RegError{code_of(err), "cannot read the registry store " + file.string() + ": " + std::strerror(err)};
  }
  std::string text;
  char buf[16384];
  while (true) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      return RegError{RegErrc::io, "cannot read the registry store " + file.string() + ": " + std::strerror(err)};
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

RegError not_found(const fs::path& file, std::string_view key, std::string_view name = {}, bool value = false) {
  std::string what = value ? "no value \"" + std::string(name) + "\" under the key " + std::string(key)
                           : "no key " + std::string(key);
  return RegError{RegErrc::not_found, what + " in the registry store " + file.string()};
}

RegError invalid(const std::string& why) { return RegError{RegErrc::invalid_argument, why}; }

}  // namespace

RegResult<RegistryData> RegistryStore::load() const {
  auto text = read_whole(file_);
  if (!text) return text.error();
  auto data = parse_store(text.value());
  if (!data) {
    return RegError{RegErrc::damaged,
                    "the registry store " + file_.string() + " is damaged, " + data.error().message};
  }
  return data;
}

RegResult<std::optional<RegValue>> RegistryStore::get_value(std::string_view key, std::string_view name) const {
  auto data = load();
  if (!data) return data.error();
  const RegValue* v = data.value().find_value(key, name);
  return v ? std::optional<RegValue>(*v) : std::nullopt;
}

RegStatus RegistryStore::modify(const std::function<RegResult<bool>(RegistryData&)>& change) {
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  if (ec) return write_error(file_, ec.value());
  fs::path lock_path = file_;
  lock_path += ".lock";
  FileDescriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!lock.valid()) return write_error(file_, errno);
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return write_error(file_, errno);
  }
  remove_stale_temporaries(file_);

  auto data = load();
  if (!data) return data.error();
  auto changed = change(data.value());
  if (!changed) return changed.error();
  if (!changed.value()) return Done{};
  return replace_atomically(file_, format_store(data.value()));
}

RegStatus RegistryStore::create_key(std::string_view key) {
  if (auto why = invalid_key_path(key)) return invalid(*why);
  return modify([&](RegistryData& d) -> RegResult<bool> { return d.create_key(key); });
}

RegStatus RegistryStore::set_value(std::string_view key, std::string_view name, const RegValue& data) {
  if (auto why = invalid_key_path(key)) return invalid(*why);
  if (auto why = invalid_text(name)) return invalid(*why);
  if (const auto* text = std::get_if<std::string>(&data)) {
    if (auto why = invalid_text(*text)) return invalid(*why);
  }
  return modify([&](RegistryData& d) -> RegResult<bool> {
    if (d.find_key(key) == nullptr) return not_found(file_, key);
    return d.set_value(key, name, data);
  });
}

RegStatus RegistryStore::delete_value(std::string_view key, std::string_view name) {
  if (auto why = invalid_key_path(key)) return invalid(*why);
  return modify([&](RegistryData& d) -> RegResult<bool> {
    if (d.find_key(key) == nullptr) return not_found(file_, key);
    if (!d.delete_value(key, name)) return not_found(file_, key, name, true);
    return true;
  });
}

RegStatus RegistryStore::delete_tree(std::string_view key) {
  if (auto why = invalid_key_path(key)) return invalid(*why);
  return modify([&](RegistryData& d) -> RegResult<bool> {
    if (!d.delete_tree(key)) return not_found(file_, key);
    return true;
  });
}

}  // namespace pm::registry
