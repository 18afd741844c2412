#pragma once
// Which documents link to a given one: wiki links and inline links, counted
// per linking document, with up to three sample lines.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "files.hpp"

namespace pm {

inline constexpr std::size_t kMaxBacklinkPreviews = 3;
inline constexpr std::size_t kBacklinkPreviewChars = 200;

struct Backlink {
  std::string rel;
  std::string name;
  std::uint32_t count = 0;
  std::vector<std::string> previews;
};

// The forms under which a link can name the target document.
struct BacklinkTarget {
  std::string path;       // "/" separators, lower-cased
  std::string stem_path;  // without a final ".md" or ".markdown"
  std::string stem;       // the stem path's final name
  explicit BacklinkTarget(std::string_view rel);
};

// The links in document `doc` (root-relative) that point to the target.
std::optional<Backlink> backlinks_in(std::string_view doc, std::string_view text, const BacklinkTarget& target);

Result<std::vector<Backlink>> fs_backlinks(const RootRef& root, std::string_view rel, unsigned threads);

}  // namespace pm
