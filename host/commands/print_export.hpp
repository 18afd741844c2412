#pragma once
#include "dispatch.hpp"

namespace pm {
Answer open_print_window(CommandContext& ctx, std::string rel, std::string theme, bool wide);
Answer export_html(CommandContext& ctx, std::string default_name, std::string html);
}  // namespace pm
