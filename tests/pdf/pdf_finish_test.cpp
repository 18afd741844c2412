// Finishing a printed PDF, on real files: a stand-in for the engine's print
// is drawn with cairo, finished, and read back with poppler.
#include "pdf/pdf_finish.hpp"

#include <cairo-pdf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poppler.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pm {
namespace {

namespace fs = std::filesystem;

// Page counts from zero, matching the loop in draw. x and y are in points from the top left, and y
// is the baseline of the text, not its top edge.
struct Line {
  int page;
  double x, y, size;
  std::string text;
};

// Text at given places, page by page, as the engine would print it.
void draw(const fs::path& file, int pages, const std::vector<Line>& lines) {
  // Cairo measures a PDF surface in points, so each page is 595 by 842 with y growing downwards.
  cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (int p = 0; p < pages; ++p) {
    // The whole list is scanned for each page, so the lines of different pages may be mixed.
    // Within a page they are drawn in list order, and a line whose page is not below the page
    // count is skipped.
    for (const Line& l : lines) {
      if (l.page != p) continue;
      cairo_set_font_size(cr, l.size);
      cairo_move_to(cr, l.x, l.y);
      cairo_show_text(cr, l.text.c_str());
    }
    // This ends the page even when no line was drawn on it, so the file always has the requested
    // number of pages.
    cairo_show_page(cr);
  }
  // The context holds a reference to the surface, so both must be dropped before the file is read.
  // Destroying the surface is what completes the PDF on disk.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

using Doc = std::unique_ptr<PopplerDocument, decltype(&g_object_unref)>;

// Loads the file through a URI, which is the form poppler takes. The error detail is discarded, so
// a failed load shows up as an empty Doc and callers assert on it before use.
Doc open(const fs::path& file) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  Doc doc(poppler_document_new_from_file(uri, nullptr, nullptr), g_object_unref);
  g_free(uri);
  return doc;
}

// Poppler hands over both the page and its text, so the text is copied into a string before either
// is released. A null text becomes an empty string.
std::string page_text(PopplerDocument* doc, int i) {
  PopplerPage* page = poppler_document_get_page(doc, i);
  gchar* text = poppler_page_get_text(page);
  std::string out = text ? text : "";
  g_free(text);
  g_object_unref(page);
  return out;
}

// One outline entry, flattened out of the tree. The page counts from zero, or is -1 when the entry
// does not lead to a place in the document, and depth is 0 at the top level.
struct Mark {
  std::string title;
  int page;
  double top;
  int depth;
};

// Turns a destination into a page counted from zero, so poppler's page 3 becomes 2. It gives -1
// when a named destination is not found. The dest passed in still belongs to its action, so only
// the one looked up here is freed.
int dest_page(PopplerDocument* doc, PopplerDest* dest, double* top) {
  PopplerDest* named = nullptr;
  // A failed lookup sets both pointers to null, which the lines below rely on to give -1 and leave
  // top untouched.
  if (dest->type == POPPLER_DEST_NAMED) dest = named = poppler_document_find_dest(doc, dest->named_dest);
  const int page = dest ? dest->page_num - 1 : -1;
  // Read before the free below, because dest may be the same object as named.
  if (top && dest) *top = dest->top;
  if (named) poppler_dest_free(named);
  return page;
}

// Walks the tree depth first and adds a parent before its children, so the result reads in outline
// order. It takes over the iterator and frees it at the end. A null iterator, as for an entry
// without children, adds nothing.
void outline(PopplerDocument* doc, PopplerIndexIter* iter, int depth, std::vector<Mark>& out) {
  if (!iter) return;
  do {
    PopplerAction* action = poppler_index_iter_get_action(iter);
    double top = 0;
    const int page = action->type == POPPLER_ACTION_GOTO_DEST ? dest_page(doc, action->goto_dest.dest, &top) : -1;
    out.push_back({action->any.title ? action->any.title : "", page, top, depth});
    poppler_action_free(action);
    // The child iterator is a new object, and the recursive call frees it.
    outline(doc, poppler_index_iter_get_child(iter), depth + 1, out);
  } while (poppler_index_iter_next(iter));
  poppler_index_iter_free(iter);
}

// One link found on a page. A web link fills uri and leaves to at -1, while a link inside the
// document sets to and leaves uri empty, so the two fields together tell the kinds apart.
struct LinkSeen {
  int from;
  double x, top;  // from the page's top left
  std::string uri;
  int to = -1;
};

// Collects the links of all pages in page order, copying what it needs so that nothing in the
// result points into poppler's memory.
std::vector<LinkSeen> links(PopplerDocument* doc) {
  std::vector<LinkSeen> out;
  for (int i = 0; i < poppler_document_get_n_pages(doc); ++i) {
    PopplerPage* page = poppler_document_get_page(doc, i);
    double w, h;
    poppler_page_get_size(page, &w, &h);
    GList* mapping = poppler_page_get_link_mapping(page);
    for (GList* m = mapping; m; m = m->next) {
      auto* link = static_cast<PopplerLinkMapping*>(m->data);
      // Poppler gives link areas from the bottom left, so y2 is the upper edge. With a height of
      // 842 and y2 at 742, top becomes 100.
      LinkSeen seen{i, link->area.x1, h - link->area.y2, {}};
      if (link->action->type == POPPLER_ACTION_URI) seen.uri = link->action->uri.uri;
      if (link->action->type == POPPLER_ACTION_GOTO_DEST) seen.to = dest_page(doc, link->action->goto_dest.dest, nullptr);
      out.push_back(seen);
    }
    // This frees the actions too, so the address and target must have been copied by now.
    poppler_page_free_link_mapping(mapping);
    g_object_unref(page);
  }
  return out;
}

class PdfFinishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("pm-pdf-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(PdfFinishTest, AddsHeadNumbersOutlineLinksAndMetadata) {
  // A mention of "Results" in the text comes before the heading; the
  // heading's place is told apart by what prints before it.
  draw(dir / "in.pdf", 3,
       {{0, 60, 100, 20, "Report"},
        {0, 60, 140, 11, "See Results and the note"},
        {0, 190, 134, 7, "1"},
        {0, 60, 160, 11, "and the web site."},
        {1, 60, 100, 16, "Results"},
        {1, 60, 130, 11, "Numbers go here."},
        {2, 60, 300, 16, "Method"},
        {2, 60, 700, 9, "The note itself. back"}});
  PdfFinish spec;
  spec.head_title = "Report head";
  spec.head_date = "3 January 2027";
  spec.title = "The Report";
  spec.author = "Ann Lee";
  // The first string of a row is the printed text leading up to the piece, with spaces removed,
  // and the second is the piece itself. "website" has to match the drawn "web site", and "Results"
  // after "andthewebsite." is the heading on the second page, not the mention on the first.
  spec.pieces = {
      {"", "Report", "report", 1, "Report", ""},
      {"Report", "See Results", "", 0, "", "#results"},
      {"ReportSeeResultsandthenote", "1", "ref-1", 0, "", "#note-1"},
      {"andthe", "website", "", 0, "", "https://example.org/"},
      {"andthewebsite.", "Results", "results", 2, "Results", ""},
      {"Anything", "not printed at all", "", 0, "", "#results"},
      {"Numbersgohere.", "Method", "method", 2, "Method", ""},
      {"Method", "The note itself.", "note-1", 0, "", ""},
      {"Thenoteitself.", "back", "", 0, "", "#ref-1"},
      {"", "nowhere", "", 0, "", "#missing"},
  };
  ASSERT_TRUE(finish_pdf(dir / "in.pdf", dir / "out.pdf", spec).ok());
  // No file with the .drawn suffix may be left beside the result.
  EXPECT_FALSE(fs::exists(dir / "out.pdf.drawn"));

  Doc doc = open(dir / "out.pdf");
  ASSERT_TRUE(doc);
  ASSERT_EQ(poppler_document_get_n_pages(doc.get()), 3);
  gchar* title = poppler_document_get_title(doc.get());
  gchar* author = poppler_document_get_author(doc.get());
  EXPECT_STREQ(title, "The Report");
  EXPECT_STREQ(author, "Ann Lee");
  g_free(title);
  g_free(author);
  for (int i = 0; i < 3; ++i) {
    // Poppler's own text leaves out the narrow spaces around the slash.
    const std::string text = page_text(doc.get(), i);
    EXPECT_NE(text.find(std::to_string(i + 1) + "/3"), std::string::npos) << text;
    EXPECT_NE(text.find("Report head"), std::string::npos) << text;
    EXPECT_NE(text.find("3 January 2027"), std::string::npos) << text;
  }

  std::vector<Mark> marks;
  outline(doc.get(), poppler_index_iter_new(doc.get()), 0, marks);
  // The three rows with a level above 0 become entries: levels 1, 2 and 2 give depths 0, 1 and 1.
  // The rows with level 0 give none.
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].title, "Report");
  EXPECT_EQ(marks[0].depth, 0);
  EXPECT_EQ(marks[1].title, "Results");
  EXPECT_EQ(marks[1].page, 1);
  EXPECT_EQ(marks[1].depth, 1);
  EXPECT_EQ(marks[2].title, "Method");
  EXPECT_EQ(marks[2].page, 2);
  EXPECT_EQ(marks[2].depth, 1);

  const auto seen = links(doc.get());
  // Looks for a link by source page, target page and address. Pages count from zero, and a web
  // link is asked for with -1 as its target.
  auto from = [&](int page, int to, const std::string& uri = {}) {
    for (const auto& l : seen)
      if (l.from == page && l.to == to && l.uri == uri) return true;
    return false;
  };
  EXPECT_TRUE(from(0, 1)) << "the #fragment link reaches the heading's page";
  EXPECT_TRUE(from(0, 2)) << "the raised footnote number reaches the note";
  EXPECT_TRUE(from(2, 0)) << "the note's back-link reaches its number";
  EXPECT_TRUE(from(0, -1, "https://example.org/"));
  // Six rows carry a target. The one whose text is not printed and the one that leads to #missing
  // yield no link, which leaves four.
  EXPECT_EQ(seen.size(), 4u) << "nothing for text not printed or a target that is not there";
}

TEST_F(PdfFinishTest, LeavesOutWhatTheSettingsTurnOff) {
  draw(dir / "in.pdf", 2, {{0, 60, 100, 16, "Alpha"}, {1, 60, 100, 16, "Beta"}});
  PdfFinish spec;
  spec.page_numbers = false;
  spec.running_head = false;
  spec.outline = false;
  // A title is set although the head is off, so its absence below comes from the switch and not
  // from an empty title. The pieces carry levels for the same reason.
  spec.head_title = "Head";
  spec.pieces = {{"", "Alpha", "alpha", 1, "Alpha", ""}, {"Alpha", "Beta", "beta", 1, "Beta", ""}};
  ASSERT_TRUE(finish_pdf(dir / "in.pdf", dir / "out.pdf", spec).ok());
  Doc doc = open(dir / "out.pdf");
  ASSERT_TRUE(doc);
  EXPECT_EQ(page_text(doc.get(), 0).find("1/2"), std::string::npos);
  EXPECT_EQ(page_text(doc.get(), 0).find("Head"), std::string::npos);
  // Poppler gives a null iterator for a document without an outline, so there is nothing to free
  // here.
  EXPECT_EQ(poppler_index_iter_new(doc.get()), nullptr);
}

TEST_F(PdfFinishTest, AFileThatIsNoPdfIsAnErrorAndWritesNothing) {
  std::FILE* f = std::fopen((dir / "in.pdf").c_str(), "w");
  std::fputs("not a pdf", f);
  std::fclose(f);
  auto result = finish_pdf(dir / "in.pdf", dir / "out.pdf", {});
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(result.error().empty());
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

}  // namespace
}  // namespace pm
