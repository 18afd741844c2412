#include "broker.hpp"

#include "not_implemented.hpp"

namespace pm {

Answer resolve_link_command(CommandContext&, std::string, std::string) { return not_implemented("resolve_link"); }
Answer fs_tree_command(CommandContext&, bool) { return not_implemented("fs_tree"); }
Answer fs_read_text_command(CommandContext&, std::string) { return not_implemented("fs_read_text"); }
Answer fs_stat_command(CommandContext&, std::string) { return not_implemented("fs_stat"); }
Answer fs_asset_command(CommandContext&, std::string) { return not_implemented("fs_asset"); }
Answer fs_search_command(CommandContext&, std::string, bool) { return not_implemented("fs_search"); }
Answer fs_backlinks_command(CommandContext&, std::string) { return not_implemented("fs_backlinks"); }

}  // namespace pm
