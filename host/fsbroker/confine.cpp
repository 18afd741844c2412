#include "confine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "broker_error.hpp"
#include "base/path_names.hpp"
#include "base/path_text.hpp"

namespace pm {

namespace fs = std::filesystem;

namespace {

// The old way, for a path that climbs above the root before it comes back:
// only the root's path can say where ".." leads from the root.
Result<fs::path> confine_by_path(const std::string& root_text, const std::string& joined) {
  auto canonical = canonicalize(joined);
  if (!canonical) return fail(broker_error::kNotFound);
  if (!path_inside(root_text, canonical->native())) return fail(broker_error::kOutOfRoot);
  return std::move(*canonical);
}

// Most links a resolution follows before it gives up, as realpath does.
constexpr int kMaxLinks = 40;

// Resolves `pending` (names below the root, in order) beneath the root's
// descriptor, following links as realpath would, one name at a time: so a
// moved root is still the root, a folder put at its old path is never
// entered, and no path is ever longer than one name. A link or ".." that
// leads above the root hands the rest to the root's path.
Result<fs::path> resolve_beneath(const RootRef& root, std::deque<std::string> pending) {
  struct Level {
    std::string name;
    Fd dir;  // invalid for the final name when it is not a folder
  };
  std::vector<Level> levels;
  const std::string& root_text = root.path.native();
  auto joined_so_far = [&] {
    std::string out = root_text == "/" ? std::string() : root_text;
    for (const Level& l : levels) out += "/" + l.name;
    return out;
  };
  auto rest = [&] {
    std::string out;
    for (const std::string& n : pending) out += "/" + n;
    return out;
  };
  // Without a descriptor (a root set by path alone) the path is all there is.
  if (root.fd < 0) {
    std::string all = joined_so_far();
    for (const std::string& n : pending) all += "/" + n;
    return confine_by_path(root_text, all.empty() ? std::string("/") : all);
  }
  int links = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name.empty() || name == ".") continue;
    if (!levels.empty() && !levels.back().dir.valid()) return fail(broker_error::kNotFound);  // a file is no folder
    if (name == "..") {
      if (levels.empty()) return confine_by_path(root_text, joined_so_far() + "/.." + rest());
      levels.pop_back();
      continue;
    }
    const int base = levels.empty() ? root.fd : levels.back().dir.get();
    struct stat st;
    if (::fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(broker_error::kNotFound);
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return fail(broker_error::kNotFound);
      std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
      const ssize_t n = ::readlinkat(base, name.c_str(), target.data(), target.size());
      if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return fail(broker_error::kNotFound);
      target.resize(static_cast<std::size_t>(n));
      if (!target.empty() && target[0] == '/') return confine_by_path(root_text, target + rest());
      std::vector<std::string_view> names;
      std::size_t at = 0;
      for (std::size_t i = 0; i <= target.size(); ++i) {
        if (i == target.size() || target[i] == '/') {
          names.push_back(std::string_view(target).substr(at, i - at));
          at = i + 1;
        }
      }
      for (auto it = names.rbegin(); it != names.rend(); ++it) pending.emplace_front(*it);
      continue;
    }
    Level level{std::move(name), Fd()};
    if (S_ISDIR(st.st_mode)) {
      level.dir = Fd(::openat(base, level.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!level.dir.valid()) return fail(broker_error::kNotFound);
    }
    levels.push_back(std::move(level));
  }
  return fs::path(joined_so_far().empty() ? std::string("/") : joined_so_far());
}

Result<fs::path> confine_split(const RootRef& root, std::string_view rel, std::string_view separators) {
  std::vector<std::string_view> names;
  // A ".." past the names collected climbs above the root: that join is
  // lexical over the root's path, as it has always been, so "../notes/a.md"
  // under a root named notes comes back in.
  if (append_names(names, rel, separators)) {
    std::vector<std::string_view> all;
    append_names(all, root.path.native());
    append_names(all, rel, separators);
    return confine_by_path(root.path.native(), join_names(all, true));
  }
  return resolve_beneath(root, std::deque<std::string>(names.begin(), names.end()));
}

}  // namespace

Result<fs::path> confine_rel(const RootRef& root, std::string_view rel) {
  // A C string would silently end at the NUL and name another file.
  if (rel.find('\0') != std::string_view::npos) return fail(broker_error::kOutOfRoot);
  if (!rel.empty() && (rel[0] == '/' || rel[0] == '\\')) return fail(broker_error::kOutOfRoot);
  if (rel.find(':') != std::string_view::npos) return fail(broker_error::kOutOfRoot);
  // A backslash is a separator in the interface's paths, but also a legal
  // character of a Linux name: the literal name, which is what the walks
  // list, is tried first.
  if (rel.find('\\') != std::string_view::npos) {
    auto literal = confine_split(root, rel, "/");
    if (literal || literal.error() != broker_error::kNotFound) return literal;
  }
  return confine_split(root, rel, "/\\");
}

// With the root "/x/notes", "/x/notes/a/b.md" gives "a/b.md". The answer is a view into `path`.
std::string_view below_root(const fs::path& root, const fs::path& path) {
  std::string_view p = path.native();
  const std::string& r = root.native();
  if (r == "/") return p.substr(1);
  if (p.size() <= r.size()) return {};
  return p.substr(r.size() + 1);
}

std::string relative_form(const fs::path& root, const fs::path& path) {
  if (!path_inside(root.native(), path.native())) return {};
  return lossy_utf8(below_root(root, path));
}

bool is_markdown_name(std::string_view name) {
  std::string ext = extension_lower(name);
  return ext == "md" || ext == "markdown";
}

bool is_data_name(std::string_view name) {
  std::string ext = extension_lower(name);
  return ext == "json" || ext == "yaml" || ext == "yml" || ext == "toml" || ext == "txt";
}

bool is_markdown_file(const fs::path& path) { return is_markdown_name(path.filename().native()); }
bool is_data_file(const fs::path& path) { return is_data_name(path.filename().native()); }

}  // namespace pm
