#pragma once
#include "dispatch.hpp"

namespace pm {
Answer get_init(CommandContext& ctx);
Answer open_path(CommandContext& ctx, std::string path);
Answer open_dropped(CommandContext& ctx, std::string path);
}  // namespace pm
