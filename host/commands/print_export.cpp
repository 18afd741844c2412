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

std::string print_init_script(const std::string& rel, const std::string& theme, bool wide, bool pdf) {
  // The member that asks for a PDF is only there when it is asked for.
  return "window.__PRINT__ = { rel: " + json_literal(rel) + ", theme: " + json_literal(theme) +
         ", wide: " + (wide ? "true" : "false") + (pdf ? ", pdf: true" : "") + " };";
}

Answer open_print_window(CommandContext& ctx, std::string rel, std::string theme, bool wide, std::optional<bool> pdf) {
  TRY(ctx.host.open_print_window(print_init_script(rel, theme, wide, pdf.value_or(false))));
  return json(nullptr);
}

std::string export_file_name(const std::string& default_name, const std::string& extension) {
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
  if (!lower.ends_with(extension)) {
    while (!name.empty() && name.back() == '.') name.pop_back();
    name += extension;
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
  TRY(write_file_atomic(*chosen, html));
  return json(lossy_utf8(*chosen));
}

// What the page asks of the PDF; anything missing or of another kind is the
// default, as the print settings' own defaults are.
static PdfExport pdf_job(const json& job) {
  auto text = [&](const json& from, const char* key) {
    auto it = from.find(key);
    return it != from.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto flag = [&](const char* key) {
    auto it = job.find(key);
    return it == job.end() || !it->is_boolean() || it->get<bool>();
  };
  PdfExport out;
  out.letter = text(job, "paper") == "letter";
  out.margin_mm = margin_mm(text(job, "margins"));
  PdfFinish& f = out.finish;
  f.page_numbers = flag("pageNumbers");
  f.running_head = flag("runningHead");
  f.outline = flag("outline");
  f.head_title = text(job, "headTitle");
  f.head_date = text(job, "headDate");
  f.title = text(job, "title");
  f.author = text(job, "author");
  f.margin = out.margin_mm * 72 / 25.4;
  if (auto pieces = job.find("pieces"); pieces != job.end() && pieces->is_array()) {
    for (const json& p : *pieces) {
      if (!p.is_object()) continue;
      PdfPiece piece{text(p, "before"), text(p, "text"), text(p, "id"), 0, text(p, "title"), text(p, "href")};
      if (auto level = p.find("level"); level != p.end() && level->is_number_integer())
        piece.level = std::clamp(level->get<int>(), 0, 6);
      f.pieces.push_back(std::move(piece));
    }
  }
  return out;
}

Answer export_pdf(CommandContext& ctx, std::string default_name, std::optional<std::string> doc_rel, json job) {
  const auto chosen = ctx.host.save_dialog(export_file_name(default_name, ".pdf"), export_folder(ctx.state, doc_rel),
                                           {{"PDF", {"pdf"}}});
  if (!chosen) return json(nullptr);
  TRY(ctx.host.export_pdf(ctx.window, *chosen, pdf_job(job)));
  return json(lossy_utf8(*chosen));
}

}  // namespace pm
