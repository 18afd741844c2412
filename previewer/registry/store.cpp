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

#include "base/fd.hpp"
#include "base/file_write.hpp"
#include "registry/store_format.hpp"

namespace pm::registry {

namespace fs = std::filesystem;

namespace {

Failure write_error(const fs::path& file, const std::string& why) {
  return fail("cannot write the registry store " + file.string() + ": " + why);
}

Failure read_error(const fs::path& file, int err) {
  return fail("cannot read the registry store " + file.string() + ": " + std::strerror(err));
}

// Temporary files are only made by a writer holding the lock, so any left
// when the lock is taken belong to a writer that died.
void remove_stale_temporaries(const fs::path& file) {
  DIR* dir = ::opendir(file.parent_path().c_str());
  if (dir == nullptr) return;
  const std::string prefix = atomic_write_temp_prefix(file);
  while (dirent* e = ::readdir(dir)) {
    if (std::string_view(e->d_name).starts_with(prefix)) ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

Result<std::string> read_whole(const fs::path& file) {
  Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) {
    if (errno == ENOENT) return std::string();
    return read_error(file, errno);
  }
  std::string text;
  char buf[16384];
  while (true) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_error(file, errno);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

Failure no_key(const fs::path& file, std::string_view key) {
  return fail("no key " + std::string(key) + " in the registry store " + file.string());
}

}  // namespace

Result<RegistryData> RegistryStore::load() const {
  auto data = parse_store(TRY(read_whole(file_)));
  if (!data) return fail("the registry store " + file_.string() + " is damaged, " + data.error());
  return data;
}

Result<std::optional<RegValue>> RegistryStore::get_value(std::string_view key, std::string_view name) const {
  const RegistryData data = TRY(load());
  const RegValue* v = data.find_value(key, name);
  return v ? std::optional<RegValue>(*v) : std::nullopt;
}

Result<bool> RegistryStore::modify(const std::function<Result<bool>(RegistryData&)>& change) {
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  if (ec) return write_error(file_, std::strerror(ec.value()));
  fs::path lock_path = file_;
  lock_path += ".lock";
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!lock.valid()) return write_error(file_, std::strerror(errno));
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return write_error(file_, std::strerror(errno));
  }
  remove_stale_temporaries(file_);

  RegistryData data = TRY(load());
  auto changed = change(data);
  if (!changed || !changed.value()) return changed;
  if (auto written = write_file_atomic(file_, format_store(data)); !written) {
    return write_error(file_, written.error());
  }
  return true;
}

Result<void> RegistryStore::create_key(std::string_view key) {
  if (auto why = invalid_key_path(key)) return fail(*why);
  TRY(modify([&](RegistryData& d) -> Result<bool> { return d.create_key(key); }));
  return {};
}

Result<void> RegistryStore::set_value(std::string_view key, std::string_view name, const RegValue& data) {
  if (auto why = invalid_key_path(key)) return fail(*why);
  if (auto why = invalid_text(name)) return fail(*why);
  if (const auto* text = std::get_if<std::string>(&data)) {
    if (auto why = invalid_text(*text)) return fail(*why);
  }
  TRY(modify([&](RegistryData& d) -> Result<bool> {
    if (d.find_key(key) == nullptr) return no_key(file_, key);
    return d.set_value(key, name, data);
  }));
  return {};
}

Result<bool> RegistryStore::delete_value(std::string_view key, std::string_view name) {
  if (auto why = invalid_key_path(key)) return fail(*why);
  return modify([&](RegistryData& d) -> Result<bool> { return d.delete_value(key, name); });
}

Result<bool> RegistryStore::delete_tree(std::string_view key) {
  if (auto why = invalid_key_path(key)) return fail(*why);
  return modify([&](RegistryData& d) -> Result<bool> { return d.delete_tree(key); });
}

}  // namespace pm::registry
