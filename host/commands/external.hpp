#pragma once
#include "dispatch.hpp"

namespace pm {
Answer open_external(CommandContext& ctx, std::string url);
}  // namespace pm
