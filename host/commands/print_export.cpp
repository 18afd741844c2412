#include "print_export.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "base/file_write.hpp"
#include "base/json_text.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "fsbroker/confine.hpp"

namespace pm {

static std::string json_literal(const std::string& text) { return json_text(json(text)); }

std::string print_init_script(const std::string& rel, const std::string& theme, bool wide) {
  return "window.__PRINT__ = { rel: " + json_literal(rel) + ", theme: " + json_literal(theme) +
         ", wide: " + (wide ? "true" : "false") + " };";
}

Answer open_print_window(CommandContext& ctx, std::string rel, std::string theme, bool wide) {
  auto opened = ctx.host.open_print_window(print_init_script(rel, theme, wide));
  if (!opened) return opened.failure();
  return json(nullptr);
}

std::string export_file_name(const std::string& default_name) {
  const auto cut = default_name.find_last_of("/\\");
  const std::string_view after = cut == std::string::npos ? std::string_view(default_name)
                                                          : std::string_view(default_name).substr(cut + 1);
  // White space is Unicode's White_Space at both ends, as everywhere else;
  // trimming needs well-formed UTF-8, which lossy_utf8 leaves unchanged.
  const std::string valid = lossy_utf8(after);
  std::string name(text::trim(valid));
  if (name.empty()) name = "document";
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!lower.ends_with(".html")) {
    while (!name.empty() && name.back() == '.') name.pop_back();
    name += ".html";
  }
  return name;
}

// The folder the save dialog starts in: the document's own when the page
// names one inside the root, else the root, else the system's choice. The
// page's path goes through confinement like every other.
static std::string export_folder(AppState& state, const std::optional<std::string>& doc_rel) {
  const auto held = root_of(state);
  if (!held) return {};
  const std::filesystem::path& root = held->path;
  if (doc_rel) {
    // The root itself has no folder inside the root above it.
    if (auto doc = confine_rel(*held, *doc_rel); doc && *doc != root)
      return doc->parent_path().string();
  }
  return root.string();
}

Answer export_html(CommandContext& ctx, std::string default_name, std::string html,
                   std::optional<std::string> doc_rel) {
  const auto chosen = ctx.host.save_dialog(export_file_name(default_name), export_folder(ctx.state, doc_rel),
                                           {{"HTML", {"html"}}});
  if (!chosen) return json(nullptr);
  // Written beside the old file and renamed over it: a full disk or any
  // other failure part way leaves the page that was there.
  auto written = write_file_atomic(*chosen, html);
  if (!written) return written.failure();
  return json(lossy_utf8(*chosen));
}

}  // namespace pm
