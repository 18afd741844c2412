#include "pdf/pdf_finish.hpp"

#include "pdf/pdf_links.hpp"

#include <cairo-pdf.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <poppler.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <optional>

namespace pm {
namespace {

// One printed character that is not white space: the text's own order,
// across every page, is what the pieces are matched against.
struct Glyph {
  int page;
  PopplerRectangle box;  // points, from the page's top left
};

struct PrintedText {
  std::u32string chars;
  std::vector<Glyph> glyphs;
};

bool ignored(gunichar c) { return g_unichar_isspace(c) || c == 0x00AD || c == 0x200B; }

// One character as it is compared: its compatibility form, so that the
// ligatures a font prints ("ﬁ") read as the letters the page holds ("fi").
template <typename Each>
void compared(gunichar c, Each each) {
  if (c < 0x80) return each(c);
  gchar one[8];
  const int n = g_unichar_to_utf8(c, one);
  gchar* folded = g_utf8_normalize(one, n, G_NORMALIZE_NFKC);
  if (!folded) return each(c);
  for (const char* p = folded; *p; p = g_utf8_next_char(p)) {
    const gunichar f = g_utf8_get_char(p);
    if (!ignored(f)) each(f);
  }
  g_free(folded);
}

std::u32string squeezed(const std::string& utf8) {
  std::u32string out;
  for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char_validated(p, -1);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;
    if (!ignored(c)) compared(c, [&](gunichar f) { out.push_back(f); });
  }
  return out;
}

PrintedText read_text(PopplerDocument* doc) {
  PrintedText printed;
  const int pages = poppler_document_get_n_pages(doc);
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<PopplerPage, decltype(&g_object_unref)> page(poppler_document_get_page(doc, i), g_object_unref);
    if (!page) continue;
    gchar* text = poppler_page_get_text(page.get());
    PopplerRectangle* boxes = nullptr;
    guint count = 0;
    if (text && poppler_page_get_text_layout(page.get(), &boxes, &count)) {
      guint at = 0;
      for (const char* p = text; *p && at < count; p = g_utf8_next_char(p), ++at) {
        const gunichar c = g_utf8_get_char(p);
        if (ignored(c)) continue;
        compared(c, [&](gunichar f) {
          printed.chars.push_back(f);
          printed.glyphs.push_back({i, boxes[at]});
        });
      }
    }
    g_free(boxes);
    g_free(text);
  }
  return printed;
}

// Where a piece landed: the span of its text among the printed characters.
struct Landing {
  size_t from;
  size_t to;
};

// A piece is looked for ahead of the last one found, and not much further:
// the pieces come in the printed order, and a piece the engine did not print
// as text (inside a picture, say) must not send the search to the end for
// each one after it.
constexpr size_t kLookAhead = 60000;

// Where `text` stands closest to `at + lead` within a line's reach, if anywhere.
std::optional<size_t> nearby(const std::u32string& hay, std::optional<size_t> at, size_t lead,
                             const std::u32string& text) {
  constexpr size_t kReach = 48;
  if (!at || lead == 0) return std::nullopt;
  const size_t mid = *at + lead;
  std::optional<size_t> best;
  // Only within the reach: a text that is not there costs no scan to the end.
  const auto from = hay.begin() + static_cast<std::ptrdiff_t>(mid > kReach ? mid - kReach : 0);
  const auto end = hay.begin() + static_cast<std::ptrdiff_t>(std::min(hay.size(), mid + kReach + text.size()));
  for (auto it = std::search(from, end, text.begin(), text.end()); it != end;
       it = std::search(it + 1, end, text.begin(), text.end())) {
    const size_t pos = static_cast<size_t>(it - hay.begin());
    const size_t distance = pos > mid ? pos - mid : mid - pos;
    if (!best || distance < (*best > mid ? *best - mid : mid - *best)) best = pos;
  }
  return best;
}

std::vector<std::optional<Landing>> land(const PrintedText& printed, const std::vector<PdfPiece>& pieces) {
  std::vector<std::optional<Landing>> found(pieces.size());
  size_t cursor = 0;
  const auto& hay = printed.chars;
  auto find = [&](const std::u32string& needle) -> std::optional<size_t> {
    if (needle.empty() || cursor >= hay.size()) return std::nullopt;
    const auto end = hay.begin() + static_cast<std::ptrdiff_t>(std::min(hay.size(), cursor + kLookAhead + needle.size()));
    const auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(cursor), end, needle.begin(), needle.end());
    if (it == end) return std::nullopt;
    return static_cast<size_t>(it - hay.begin());
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::u32string text = squeezed(pieces[i].text);
    if (text.empty()) continue;
    const std::u32string before = squeezed(pieces[i].before);
    // What stands just before it tells a short text apart; the whole of it
    // first, then its last few characters (the engine may print a line's
    // parts in another order, as a raised footnote number).
    const std::u32string tail = before.substr(before.size() - std::min<size_t>(before.size(), 6));
    std::optional<size_t> at;
    size_t lead = before.size();
    for (const std::u32string& lead_in : {before, tail}) {
      if ((at = find(lead_in + text))) {
        lead = lead_in.size();
        break;
      }
    }
    if (at) {
      found[i] = Landing{*at + lead, *at + lead + text.size()};
      cursor = *at;
    } else if (auto near = nearby(hay, find(tail), tail.size(), text)) {
      // A raised or lowered run (a footnote number) the engine prints apart
      // from its line: the same text close to where its context ends.
      found[i] = Landing{*near, *near + text.size()};
    } else if (text.size() >= 4) {
      // Without what stands before it (a list's number, a caption the engine
      // drew apart), a text long enough to be told apart still finds its place.
      if (auto alone = find(text)) {
        found[i] = Landing{*alone, *alone + text.size()};
        cursor = *alone;
      }
    }
  }
  return found;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A little above and left of the text, so that a viewer shows its whole line.
double dest_x(const Glyph& g) { return std::max(0.0, g.box.x1 - 2); }
double dest_y(const Glyph& g) { return std::max(0.0, g.box.y1 - 6); }

std::string destination(const Glyph& g) {
  return "page=" + std::to_string(g.page + 1) + " pos=[" + number(dest_x(g)) + " " + number(dest_y(g)) + "]";
}

// The boxes of a landed text on one page, one per printed line it covers.
std::vector<PdfBox> link_boxes(const PrintedText& printed, const Landing& l, int page) {
  std::vector<PdfBox> out;
  std::optional<PopplerRectangle> line;
  auto flush = [&] {
    if (line) out.push_back({line->x1, line->y1, line->x2 - line->x1, line->y2 - line->y1});
    line.reset();
  };
  for (size_t i = l.from; i < l.to; ++i) {
    const Glyph& g = printed.glyphs[i];
    if (g.page != page) continue;
    const bool same_line = line && g.box.y1 < line->y2 && g.box.y2 > line->y1 && g.box.x1 >= line->x1 - 1;
    if (!same_line) {
      flush();
      line = g.box;
    } else {
      line->x1 = std::min(line->x1, g.box.x1);
      line->x2 = std::max(line->x2, g.box.x2);
      line->y1 = std::min(line->y1, g.box.y1);
      line->y2 = std::max(line->y2, g.box.y2);
    }
  }
  flush();
  return out;
}

void draw_text(cairo_t* cr, const std::string& text, double x, double y, double width, PangoAlignment align) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 8");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(layout, align);
  pango_layout_set_text(layout, text.c_str(), -1);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  cairo_move_to(cr, x, y - static_cast<double>(h) / PANGO_SCALE / 2);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

using Doc = std::unique_ptr<PopplerDocument, decltype(&g_object_unref)>;

Result<Doc> open_document(const std::string& file) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "the printed file has no address";
    g_clear_error(&error);
    return fail(text);
  }
  Doc doc(poppler_document_new_from_file(uri, nullptr, &error), g_object_unref);
  g_free(uri);
  if (!doc) {
    std::string text = error ? error->message : "the printed file cannot be read";
    g_clear_error(&error);
    return fail(text);
  }
  return doc;
}

// The link annotations: each landed link, on every page its text covers.
std::vector<PdfLink> place_links(const PrintedText& printed, const std::vector<std::optional<Landing>>& landed,
                                 const std::vector<PdfPiece>& pieces) {
  std::map<std::string, const Glyph*> targets;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!landed[i] || pieces[i].id.empty() || targets.count(pieces[i].id)) continue;
    targets[pieces[i].id] = &printed.glyphs[landed[i]->from];
  }
  std::vector<PdfLink> links;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const PdfPiece& p = pieces[i];
    if (!landed[i] || p.href.empty()) continue;
    PdfLink link{0, {}, {}, -1, 0, 0};
    if (p.href[0] == '#') {
      const auto t = targets.find(p.href.substr(1));
      if (t == targets.end()) continue;
      link.to_page = t->second->page;
      link.to_x = dest_x(*t->second);
      link.to_y = dest_y(*t->second);
    } else {
      link.uri = p.href;
    }
    int last = -1;
    for (size_t g = landed[i]->from; g < landed[i]->to; ++g) {
      const int page = printed.glyphs[g].page;
      if (page == last) continue;
      last = page;
      link.page = page;
      link.boxes = link_boxes(printed, *landed[i], page);
      links.push_back(link);
    }
  }
  return links;
}

// Each page again, with the running head and the page number over it.
void draw_pages(cairo_surface_t* surface, cairo_t* cr, PopplerDocument* doc, const PdfFinish& spec) {
  const int pages = poppler_document_get_n_pages(doc);
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<PopplerPage, decltype(&g_object_unref)> page(poppler_document_get_page(doc, i), g_object_unref);
    double width = 595, height = 842;
    if (page) poppler_page_get_size(page.get(), &width, &height);
    cairo_pdf_surface_set_size(surface, width, height);
    if (page) {
      cairo_save(cr);
      poppler_page_render_for_printing(page.get(), cr);
      cairo_restore(cr);
    }
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    const double m = spec.margin;
    const double inner = std::max(10.0, width - 2 * m);
    if (spec.running_head) {
      draw_text(cr, spec.head_title, m, m / 2, inner * 0.7, PANGO_ALIGN_LEFT);
      draw_text(cr, spec.head_date, m + inner * 0.7, m / 2, inner * 0.3, PANGO_ALIGN_RIGHT);
    }
    if (spec.page_numbers) {
      draw_text(cr, std::to_string(i + 1) + " / " + std::to_string(pages), m, height - m / 2, inner,
                PANGO_ALIGN_CENTER);
    }
    cairo_restore(cr);
    cairo_show_page(cr);
  }
}

// Each heading hangs under the nearest one above it of a higher level.
void add_outline(cairo_surface_t* surface, const PrintedText& printed,
                 const std::vector<std::optional<Landing>>& landed, const std::vector<PdfPiece>& pieces) {
  std::vector<std::pair<int, int>> open;  // level, outline id
  for (size_t i = 0; i < pieces.size(); ++i) {
    const PdfPiece& p = pieces[i];
    if (p.level <= 0 || !landed[i]) continue;
    while (!open.empty() && open.back().first >= p.level) open.pop_back();
    const int parent = open.empty() ? CAIRO_PDF_OUTLINE_ROOT : open.back().second;
    const std::string name = p.title.empty() ? p.text : p.title;
    const int id = cairo_pdf_surface_add_outline(surface, parent, name.c_str(),
                                                 destination(printed.glyphs[landed[i]->from]).c_str(),
                                                 CAIRO_PDF_OUTLINE_FLAG_OPEN);
    open.emplace_back(p.level, id);
  }
}

}  // namespace

Result<void> finish_pdf(const std::string& in, const std::string& out, const PdfFinish& spec) {
  const Doc drawing = TRY(open_document(in));
  // Where the text landed is read from a copy of its own on another thread
  // while the pages are drawn: the two take about as long.
  auto reading = std::async(std::launch::async, [&in]() -> Result<PrintedText> {
    return read_text(TRY(open_document(in)).get());
  });

  const std::string drawn = out + ".drawn";
  cairo_surface_t* surface = cairo_pdf_surface_create(drawn.c_str(), 595, 842);
  if (!spec.title.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, spec.title.c_str());
  if (!spec.author.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, spec.author.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "parchlet-markdown");
  cairo_t* cr = cairo_create(surface);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) draw_pages(surface, cr, drawing.get(), spec);

  const Result<PrintedText> printed = reading.get();
  std::vector<PdfLink> links;
  if (printed) {
    const auto landed = land(*printed, spec.pieces);
    if (spec.outline) add_outline(surface, *printed, landed, spec.pieces);
    links = place_links(*printed, landed, spec.pieces);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS || !printed) {
    std::remove(drawn.c_str());
    return printed ? fail(cairo_status_to_string(status)) : printed.failure();
  }
  auto linked = add_links(drawn, out, links);
  std::remove(drawn.c_str());
  return linked;
}

}  // namespace pm
