#include "backlinks.hpp"

#include <algorithm>

#include "search.hpp"
#include "base/path_names.hpp"
#include "base/text.hpp"
#include "walk.hpp"

namespace pm {

namespace {

std::string_view without_markdown_extension(std::string_view s) {
  if (s.ends_with(".md")) return s.substr(0, s.size() - 3);
  if (s.ends_with(".markdown")) return s.substr(0, s.size() - 9);
  return s;
}

bool opens_fence(std::string_view line) {
  std::string_view rest = text::trim_start(line);
  return rest.substr(0, 3) == "```" || rest.substr(0, 3) == "~~~";
}

// End of a link target: the first whitespace character or ")".
std::size_t target_end(std::string_view line, std::size_t from) {
  std::size_t i = from;
  while (i < line.size()) {
    // `next` runs ahead of `i`, so the character that stops the loop stays outside the target.
    // Stopping at white space leaves out a title: `[a](b.md "T")` gives "b.md".
    std::size_t next = i;
    char32_t c = text::decode(line, next);
    if (c == ')' || text::is_white_space(c)) break;
    i = next;
  }
  return i;
}

// For the target "Notes/Plan.md", both "[[plan]]" (the stem) and "[[Notes/Plan.md#Top|see]]" (the
// stem path) count. A folder written in the link must therefore match in full, while a bare name
// matches whatever folder the target is in. "[[#Top]]" has an empty name and counts for nothing.
bool wiki_name_counts(std::string_view inner, const BacklinkTarget& t) {
  inner = inner.substr(0, inner.find_first_of("#|"));
  std::string name = text::to_lower(text::trim(inner));
  if (name.empty()) return false;
  std::string_view stem = without_markdown_extension(name);
  return stem == t.stem || stem == t.stem_path;
}

bool link_target_counts(std::string_view target, std::string_view folder, const BacklinkTarget& t) {
  target = target.substr(0, target.find('#'));
  if (target.find("://") != std::string_view::npos) return false;
  std::string lower = text::to_lower(target);
  if (!lower.ends_with(".md") && !lower.ends_with(".markdown")) return false;
  // From the linking document's folder, a leading "/" included.
  std::vector<std::string_view> names;
  append_names(names, folder);
  append_names(names, target);
  return text::to_lower(join_names(names, false)) == t.path;
}

}  // namespace

// The order matters: the extension is cut from the lower-cased path, and the final name is taken
// once "\" has become "/".
BacklinkTarget::BacklinkTarget(std::string_view rel) {
  std::string slashed(rel);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  path = text::to_lower(slashed);
  stem_path = std::string(without_markdown_extension(path));
  stem = std::string(final_name(stem_path));
}

std::optional<Backlink> backlinks_in(std::string_view doc, std::string_view text, const BacklinkTarget& target) {
  if (text::to_lower(doc) == target.path) return std::nullopt;  // never a backlink to itself
  // Without either opener there is nothing to count, whatever the fences.
  if (text.find("[[") == std::string_view::npos && text.find("](") == std::string_view::npos) return std::nullopt;
  const std::size_t slash = doc.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : doc.substr(0, slash);
  Backlink out;
  auto count_line = [&](std::string_view line) {
    std::uint32_t here = 0;
    for (std::size_t pos = 0;;) {
      std::size_t open = line.find("[[", pos);
      if (open == std::string_view::npos) break;
      std::size_t close = line.find("]]", open + 2);
      if (close == std::string_view::npos) break;
      here += wiki_name_counts(line.substr(open + 2, close - open - 2), target);
      pos = close + 2;
    }
    for (std::size_t pos = 0;;) {
      std::size_t open = line.find("](", pos);
      if (open == std::string_view::npos) break;
      std::size_t begin = open + 2;
      std::size_t end = target_end(line, begin);
      if (end > begin) here += link_target_counts(line.substr(begin, end - begin), folder, target);
      pos = end;
    }
    if (here > 0) {
      out.count += here;
      if (out.previews.size() < kMaxBacklinkPreviews)
        out.previews.emplace_back(text::first_scalars(text::trim(line), kBacklinkPreviewChars));
    }
  };

  // Only two kinds of line can change the answer: fence lines, and lines
  // holding a "]" (every counted link has one). Both are found by searching
  // the whole text; the lines between them are passed over unread.
  constexpr auto npos = std::string_view::npos;
  std::size_t ticks = 0, tildes = 0;  // next "```" and "~~~" at or after the position asked last
  auto next_fence = [&](std::size_t from) {
    while (true) {
      if (ticks != npos && ticks < from) ticks = text.find("```", from);
      if (tildes != npos && tildes < from) tildes = text.find("~~~", from);
      std::size_t at = std::min(ticks, tildes);
      if (at == npos) return npos;
      std::size_t begin = text::line_start(text, at);
      if (text::trim_start(text.substr(begin, at - begin)).empty()) return at;
      from = at + 1;
    }
  };
  ticks = text.find("```");
  tildes = text.find("~~~");
  bool fenced = false;
  std::size_t fence = next_fence(0), bracket = text.find(']');
  for (std::size_t pos = 0; pos < text.size();) {
    if (fence != npos && fence < pos) fence = next_fence(pos);
    if (bracket != npos && bracket < pos) bracket = text.find(']', pos);
    const std::size_t at = std::min(fence, bracket);
    if (at == npos) break;
    const text::LineSpan span = text::line_around(text, at);
    const std::string_view line = text.substr(span.begin, span.end - span.begin);
    if (opens_fence(line))
      fenced = !fenced;
    else if (!fenced)
      count_line(line);
    pos = span.next;
  }
  if (out.count == 0) return std::nullopt;
  out.rel = std::string(doc);
  out.name = std::string(final_name(doc));
  return out;
}

Result<std::vector<Backlink>> fs_backlinks(const RootRef& root, std::string_view rel, unsigned threads) {
  const BacklinkTarget target(rel);
  // Every link that counts holds the target's stem: a wiki name is the stem
  // (or ends with it), a link's last name is the stem and an extension, and
  // both are compared lower-cased. An ASCII stem is found by the search's
  // own case-blind scan wherever such a name is, so a document without it
  // is passed over unparsed. (Lower-casing a non-ASCII name can depend on
  // the letters around it, final sigma: those documents are all parsed.)
  const bool ascii_stem =
      !target.stem.empty() && std::all_of(target.stem.begin(), target.stem.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      });
  const std::optional<Needle> stem = ascii_stem ? std::optional<Needle>(Needle(target.stem)) : std::nullopt;
  std::vector<Backlink> out;
  DocumentVisitor visitor;
  visitor.scan = [&](const DocumentRef& doc, std::string_view text) -> std::any {
    if (stem && search_document(text, *stem, 1).empty()) return {};
    auto found = backlinks_in(doc.rel, text, target);
    if (!found) return {};
    return std::move(*found);
  };
  visitor.merge = [&](const DocumentRef&, std::any& found) {
    out.push_back(std::move(*std::any_cast<Backlink>(&found)));
    return true;
  };
  document_walk(root, false, threads, visitor);
  return out;
}

}  // namespace pm
