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

Result<fs::path> config_folder() {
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
