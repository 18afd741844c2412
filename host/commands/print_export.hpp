#pragma once
#include "dispatch.hpp"

namespace pm {
Answer open_print_window(CommandContext& ctx, std::string rel, std::string theme, bool wide);
// `doc_rel`, the exported document's root-relative path, places the save
// dialog in that document's folder; without it the dialog starts at the root.
Answer export_html(CommandContext& ctx, std::string default_name, std::string html,
                   std::optional<std::string> doc_rel);

// window.__PRINT__ for the print page, with JSON string literals.
std::string print_init_script(const std::string& rel, const std::string& theme, bool wide);
// The name the save dialog proposes: the last path part, trimmed, ending in ".html".
std::string export_file_name(const std::string& default_name);
}  // namespace pm
