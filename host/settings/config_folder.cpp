/*
 * Finds the per-user base folders and the application's configuration folder, and reads small
 * files whole. An absolute path in the XDG variable comes first, then the home folder. At start,
 * set_aside_unusable_config_home may move a bad XDG_CONFIG_HOME from the environment into a
 * global; config_folder tests that global first, since the removed variable would otherwise look
 * like one that was never set.
 */
#include "config_folder.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/app_identity.hpp"
#include "base/path_text.hpp"

namespace pm {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, hence the fixed size.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives a return of 0 with `found` null, so both are tested. The strings
  // of `entry` lie in `buf`, so the path is copied out before returning.
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir) {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

// The value set aside at start, if any (written once, before any thread).
std::optional<std::string> g_unusable_config_home;

Failure not_a_folder(const std::string& path) {
  return fail(lossy_utf8(path) + " is not a folder");
}

}  // namespace

void set_aside_unusable_config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (!xdg || *xdg != '/') return;
  // A folder that does not exist yet is made when settings are first kept;
  // only a file at the path or on the way to it is beyond use.
  struct stat st;
  if (::stat(xdg, &st) == 0 ? S_ISDIR(st.st_mode) : errno == ENOENT) return;
  // `xdg` points into the environment, so its text is copied before the variable is removed.
  g_unusable_config_home = xdg;
  ::unsetenv("XDG_CONFIG_HOME");
}

std::optional<fs::path> xdg_base_folder(const char* variable, const char* home_relative) {
  if (const char* value = std::getenv(variable); value && *value == '/') return fs::path(value);
  if (auto home = home_folder()) return *home / home_relative;
  return std::nullopt;
}

Result<fs::path> config_folder() {
  if (g_unusable_config_home) return not_a_folder(*g_unusable_config_home);
  const auto base = xdg_base_folder("XDG_CONFIG_HOME", ".config");
  if (!base) return fail("the configuration folder cannot be found: HOME is not set");
  const fs::path folder = *base / kAppIdentifier;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec == std::errc::not_a_directory) return not_a_folder(base->string());
  if (ec) return fail(system_message_text(ec.value()));
  return folder;
}

std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file sets a failure flag on `text` only, so it gives an empty string, not nothing.
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace pm
