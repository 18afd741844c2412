// The search of the whole folder: every document read by the document walk,
// searched on the walk's readers, and the answers merged in visiting order
// until the limit in all is reached, where the walk stops.
#include <memory>

#include "base/text.hpp"
#include "broker_error.hpp"
#include "search.hpp"
#include "walk.hpp"

namespace pm {

std::string_view final_name(std::string_view rel) {
  std::size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

Result<std::vector<SearchResult>> fs_search(const RootRef& root, std::string_view query, bool include_data,
                                            unsigned threads, const std::function<bool()>& superseded,
                                            const SearchOptions& options) {
  std::vector<SearchResult> results;
  if (text::count_scalars(query) < kMinQueryChars) return results;
  const auto given_up = [&] { return superseded && superseded(); };
  if (given_up()) return fail(broker_error::kSuperseded);
  // Case folding without a pattern stays on the plain search's path (whole
  // word only passes over some of its occurrences); the rest match the text
  // as written.
  std::shared_ptr<const Pattern> pattern;
  if (options.match_case || options.regex) {
    pattern = TRY(Pattern::make(query, options));
  }
  const Needle needle(pattern ? std::string_view() : query);
  std::size_t total = 0;
  DocumentVisitor visitor;
  visitor.abandoned = given_up;
  visitor.scan = [&](const DocumentRef&, std::string_view text) -> std::any {
    std::vector<SearchHit> hits = pattern ? search_document(text, *pattern, options.whole_word, kMaxHitsPerDocument)
                                          : search_document(text, needle, kMaxHitsPerDocument, true, options.whole_word);
    if (hits.empty()) return {};
    return hits;
  };
  visitor.merge = [&](const DocumentRef& doc, std::any& found) {
    std::vector<SearchHit> hits = std::move(*std::any_cast<std::vector<SearchHit>>(&found));
    const std::size_t room = kMaxHitsInAll - total;
    bool truncated = hits.size() >= kMaxHitsPerDocument;
    if (hits.size() >= room) {
      hits.resize(room);
      truncated = true;
    }
    total += hits.size();
    SearchResult r;
    r.rel = doc.rel;
    r.name = std::string(final_name(r.rel));
    r.hits = std::move(hits);
    r.truncated = truncated;
    results.push_back(std::move(r));
    // Nothing can be added after the last occurrence in all: stop the walk.
    return total < kMaxHitsInAll;
  };
  document_walk(root, include_data, threads, visitor);
  // The walk stopped where it was: what was found is not the answer.
  if (given_up()) return fail(broker_error::kSuperseded);
  return results;
}

}  // namespace pm
