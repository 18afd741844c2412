#pragma once
#include "dispatch.hpp"

namespace pm {
Answer watch_doc(CommandContext& ctx, std::string rel);
Answer watch_root(CommandContext& ctx);
}  // namespace pm
