#pragma once
#include "dispatch.hpp"

namespace pm {
Answer get_init(CommandContext& ctx);
Answer open_path(CommandContext& ctx, std::string path);
// open_path for a path chosen as a folder: "not_found" unless it is one,
// where open_path would open its parent as a document's folder.
Answer open_folder(CommandContext& ctx, std::string path);
Answer open_dropped(CommandContext& ctx, std::string path);
}  // namespace pm
