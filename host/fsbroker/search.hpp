#pragma once
// Folder search: every occurrence of a text in the documents below the root,
// ignoring case, with a short preview around each, bounded per document and
// in all.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii_scan.hpp"
#include "base/result.hpp"
#include "files.hpp"
#include "preview.hpp"
#include "search_options.hpp"

namespace pm {

inline constexpr std::size_t kMinQueryChars = 2;
inline constexpr std::size_t kMaxHitsPerDocument = 200;
inline constexpr std::size_t kMaxHitsInAll = 2000;

struct SearchHit {
  std::uint32_t line = 0;
  std::uint32_t ordinal = 0;
  std::string preview;
  std::uint32_t start = 0;
  std::uint32_t len = 0;
};

struct SearchResult {
  std::string rel;
  std::string name;
  std::vector<SearchHit> hits;
  bool truncated = false;
};

// The query as the search looks for it.
struct Needle {
  std::string lower;        // full Unicode lower-casing of the query
  std::uint32_t chars = 0;  // scalar values in `lower`
  bool ascii = false;
  // ASCII needle: the non-ASCII characters that lower-case to some of its
  // bytes. Other needle: the characters whose lower case holds its first
  // non-ASCII character. A text without any of them is settled quickly.
  std::vector<std::string> sources;
  explicit Needle(std::string_view query);
};

// The occurrences in one document, in order, at most `limit`. `fast` allows
// the ASCII shortcut; the answer is the same either way. `whole_word`
// passes over occurrences inside a longer word.
std::vector<SearchHit> search_document(std::string_view text, const Needle& needle, std::size_t limit,
                                       bool fast = true, bool whole_word = false);

// The occurrences of a pattern (or a case-sensitive query) in the text as
// written; empty matches are passed over.
std::vector<SearchHit> search_document(std::string_view text, const Pattern& pattern, bool whole_word,
                                       std::size_t limit);

// `superseded`, when given, is asked while the documents are read: once it
// answers true the search stops reading and fails with "superseded". An
// invalid pattern fails with "invalid_pattern: " and what is wrong with it.
Result<std::vector<SearchResult>> fs_search(const RootRef& root, std::string_view query,
                                            bool include_data, unsigned threads,
                                            const std::function<bool()>& superseded = nullptr,
                                            const SearchOptions& options = {});

// The part of a root-relative path after its last "/".
std::string_view final_name(std::string_view rel);

}  // namespace pm
