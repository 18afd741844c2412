/*
 * Declares the commands that list, add and remove recents.
 */
#pragma once
#include "dispatch.hpp"

namespace pm {
Answer recent_list(CommandContext& ctx);
Answer recent_add(CommandContext& ctx, std::string kind, std::string path);
Answer recent_remove(CommandContext& ctx, std::string kind, std::string path);
}  // namespace pm
