/*
 * Turns path text into canonical paths inside the root and back again. Confinement joins the root
 * and the relative path by names, has the result canonicalised, and only then compares it with the
 * root, since neither ".." nor a link can be judged from the text alone. The comparisons are made
 * on bytes, so the root passed in must itself be canonical.
 */
#include "confine.hpp"

#include "broker_error.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"

namespace pm {

namespace fs = std::filesystem;

namespace {

bool inside(const std::string& root, const std::string& path) {
  // The general test looks for a "/" just after the root's text; under "/" that place already
  // holds the first letter of a name.
  if (root == "/") return !path.empty() && path[0] == '/';
  // Name by name: "/x/notes" must not take in "/x/notes-evil".
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

// The names are views into `path`, whose storage must outlive them. As `names` carries over
// between calls, a ".." in a later path can remove names of an earlier one: "/x/notes" followed by
// "../a" leaves "x" and "a".
void append_names(std::vector<std::string_view>& names, std::string_view path, std::string_view separators) {
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find_first_of(separators, i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view piece = path.substr(i, j - i);
    if (piece == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!piece.empty() && piece != ".") {
      names.push_back(piece);
    }
    i = j + 1;
  }
}

std::string absolute_path(const std::vector<std::string_view>& names) {
  std::string out;
  for (auto n : names) {
    out += '/';
    out += n;
  }
  if (out.empty()) out.push_back('/');
  return out;
}

Result<fs::path> confine_rel(const fs::path& root, std::string_view rel) {
  // A C string would silently end at the NUL and name another file.
  if (rel.find('\0') != std::string_view::npos) return fail(broker_error::kOutOfRoot);
  // append_names drops empty names, so without this test "/etc" would quietly be read as "etc"
  // below the root.
  if (!rel.empty() && (rel[0] == '/' || rel[0] == '\\')) return fail(broker_error::kOutOfRoot);
  if (rel.find(':') != std::string_view::npos) return fail(broker_error::kOutOfRoot);

  std::vector<std::string_view> names;
  const std::string& root_text = root.native();
  append_names(names, root_text, "/");
  // Only the relative path is split at "\" too; in the root it is an ordinary character of a file
  // name.
  append_names(names, rel, "/\\");
  auto canonical = canonicalize(absolute_path(names));
  if (!canonical) return fail(broker_error::kNotFound);
  if (!inside(root_text, canonical->native())) return fail(broker_error::kOutOfRoot);
  return std::move(*canonical);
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
  if (!inside(root.native(), path.native())) return {};
  return lossy_utf8(below_root(root, path));
}

// "a.tar.MD" gives "md", while ".md" and "a." both give "", so neither counts as markdown.
std::string extension_lower(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view ext = name.substr(dot + 1);
  if (!text::valid_utf8(ext)) return {};
  return text::to_lower(ext);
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
