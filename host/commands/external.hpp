#pragma once
#include "dispatch.hpp"

namespace pm {
Answer open_external(CommandContext& ctx, std::string url);

// The address as the confirmation shows it: at most 160 characters, then "…".
std::string link_display_text(const std::string& url);
}  // namespace pm
