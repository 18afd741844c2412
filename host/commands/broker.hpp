#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "fsbroker/backlinks.hpp"
#include "fsbroker/search.hpp"
#include "fsbroker/tree.hpp"
#include "dispatch.hpp"

namespace pm {
Answer resolve_link_command(CommandContext& ctx, std::string doc_rel, std::string href);
Answer fs_tree_command(CommandContext& ctx, bool include_data);
Answer fs_read_text_command(CommandContext& ctx, std::string rel);
Answer fs_read_part_command(CommandContext& ctx, std::string rel, std::uint64_t offset, std::uint64_t length);
Answer fs_stat_command(CommandContext& ctx, std::string rel);
Answer fs_asset_command(CommandContext& ctx, std::string rel);
// The three switches are optional; missing or null means off.
Answer fs_search_command(CommandContext& ctx, std::string query, bool include_data, std::optional<bool> match_case,
                         std::optional<bool> whole_word, std::optional<bool> regex);
// The find bar's regular expressions, run here on RE2 over the page's texts.
Answer find_pattern_command(CommandContext& ctx, std::string pattern, std::vector<std::string> texts,
                            std::optional<bool> match_case, std::optional<bool> whole_word);
Answer fs_backlinks_command(CommandContext& ctx, std::string rel);

// A test's view into the broker bodies: `entered` is called once a body holds
// the root lock and `leaving` as it is done, still holding it. Both are empty
// in the reader; a test sets them while no command runs (and may make a body
// slow by waiting in `entered`).
struct BrokerProbe {
  std::function<void()> entered;
  std::function<void()> leaving;
};
void set_broker_probe(BrokerProbe probe);

// The broker's records as wire JSON, members inserted in wire order. The
// tree's answer is written as text straight from its records (see
// written_json), freeing each node once it is written.
json tree_answer(FolderTree tree);
json search_json(const std::vector<SearchResult>& results);
json backlinks_json(const std::vector<Backlink>& links);
}  // namespace pm
