#include "resolve_link.hpp"

#include <algorithm>
#include <vector>

#include "confine.hpp"
#include "base/path_text.hpp"

namespace pm {

namespace fs = std::filesystem;

namespace {

// A normalised path as its components: "/" first when absolute, then names.
std::vector<std::string> components(const fs::path& normalized) {
  std::vector<std::string> out;
  const std::string& s = normalized.native();
  if (!s.empty() && s[0] == '/') out.emplace_back("/");
  std::vector<std::string_view> names;
  append_names(names, s, "/");
  for (auto n : names) out.emplace_back(n);
  return out;
}

fs::path join(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t k = 0; k < count; ++k) {
    if (parts[k] == "/") {
      out.assign(1, '/');
      continue;
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += parts[k];
  }
  return out;
}

}  // namespace

fs::path lexical_normalize(const fs::path& path) {
  const std::string& s = path.native();
  const bool absolute = !s.empty() && s[0] == '/';
  std::vector<std::string_view> names;
  append_names(names, s, "/");
  std::string out = absolute ? "/" : "";
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k) out += '/';
    out += names[k];
  }
  return out;
}

std::string display_path(const fs::path& path) { return path_text(path); }

LinkResolution resolve_link(const fs::path& root, std::string_view doc_rel, std::string_view href) {
  const std::size_t slash = doc_rel.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : doc_rel.substr(0, slash);

  fs::path target;
  constexpr std::string_view kFileUrl = "file://";
  if (href.substr(0, kFileUrl.size()) == kFileUrl) {
    // Taken as written: no percent-decoding, no host names. A rest that
    // begins with "/" is absolute; any other rest stays relative.
    std::string rest(href.substr(kFileUrl.size()));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    target = rest;
  } else {
    // A plain link is never absolute: a leading "/" means the linking
    // document's folder, as in the backlinks and the renderer.
    std::vector<std::string_view> names;
    append_names(names, root.native(), "/");
    append_names(names, folder, "/\\");
    append_names(names, href, "/\\");
    target = absolute_path(names);
  }

  const fs::path norm_target = lexical_normalize(target);
  const auto t = components(norm_target);
  const auto r = components(lexical_normalize(root));
  std::size_t shared = 0;
  while (shared < t.size() && shared < r.size() && t[shared] == r[shared]) ++shared;

  LinkResolution out;
  out.target_abs = display_path(norm_target);
  out.higher_abs = display_path(join(r, shared));
  out.in_root = !r.empty() && shared == r.size();
  return out;
}

}  // namespace pm
