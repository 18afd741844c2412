#include "resolve_link.hpp"

#include <algorithm>
#include <vector>

#include "base/path_names.hpp"
#include "base/path_text.hpp"

namespace pm {

LinkResolution resolve_link(const std::filesystem::path& root, std::string_view doc_rel, std::string_view href) {
  const std::size_t slash = doc_rel.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : doc_rel.substr(0, slash);

  std::string target;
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
    append_names(names, root.native());
    append_names(names, folder, "/\\");
    append_names(names, href, "/\\");
    target = join_names(names, true);
  }

  const std::string norm_target = lexical_normal(target);
  const std::string norm_root = lexical_normal(root.native());
  LinkResolution out;
  out.target_abs = lossy_utf8(norm_target);
  out.in_root = path_inside(norm_root, norm_target);
  // The deepest folder both lie in; a relative target shares none.
  if (!norm_target.empty() && norm_target[0] == '/') {
    std::vector<std::string_view> t, r;
    append_names(t, norm_target);
    append_names(r, norm_root);
    const auto shared = std::mismatch(r.begin(), r.end(), t.begin(), t.end()).first;
    out.higher_abs = lossy_utf8(join_names({r.begin(), shared}, true));
  }
  return out;
}

}  // namespace pm
