#pragma once
#include "dispatch.hpp"

namespace pm {
Answer resolve_link_command(CommandContext& ctx, std::string doc_rel, std::string href);
Answer fs_tree_command(CommandContext& ctx, bool include_data);
Answer fs_read_text_command(CommandContext& ctx, std::string rel);
Answer fs_stat_command(CommandContext& ctx, std::string rel);
Answer fs_asset_command(CommandContext& ctx, std::string rel);
Answer fs_search_command(CommandContext& ctx, std::string query, bool include_data);
Answer fs_backlinks_command(CommandContext& ctx, std::string rel);
}  // namespace pm
