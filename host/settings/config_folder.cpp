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

#include "base/app_identity.hpp"
#include "base/path_text.hpp"

namespace pm {

namespace fs = std::filesystem;

static std::optional<fs::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

namespace {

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
  g_unusable_config_home = xdg;
  ::unsetenv("XDG_CONFIG_HOME");
}

Result<fs::path> config_folder() {
  if (g_unusable_config_home) return not_a_folder(*g_unusable_config_home);
  fs::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (auto home = home_folder()) {
    base = *home / ".config";
  } else {
    return fail("the configuration folder cannot be found: HOME is not set");
  }
  const fs::path folder = base / kAppIdentifier;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec == std::errc::not_a_directory) return not_a_folder(base.string());
  if (ec) return fail(system_message_text(ec.value()));
  return folder;
}

std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace pm
