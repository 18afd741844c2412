#pragma once
#include "dispatch.hpp"

namespace pm {
// `pdf`: the print page exports the document as PDF as soon as it is shown.
Answer open_print_window(CommandContext& ctx, std::string rel, std::string theme, bool wide, std::optional<bool> pdf);
// `doc_rel`, the exported document's root-relative path, places the save
// dialog in that document's folder; without it the dialog starts at the root.
Answer export_html(CommandContext& ctx, std::string default_name, std::string html,
                   std::optional<std::string> doc_rel);

// Asks where to save, then prints the calling window's page there as PDF,
// finished as `job` (the page's print settings and what it found) says.
Answer export_pdf(CommandContext& ctx, std::string default_name, std::optional<std::string> doc_rel, json job);

// window.__PRINT__ for the print page, with JSON string literals.
std::string print_init_script(const std::string& rel, const std::string& theme, bool wide, bool pdf = false);
// The name the save dialog proposes: the last path part, trimmed, ending in
// `extension` (lower case, with its dot).
std::string export_file_name(const std::string& default_name, const std::string& extension = ".html");
}  // namespace pm
