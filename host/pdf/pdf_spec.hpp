#pragma once
// What the finishing step adds to a printed PDF: page furniture, the outline,
// links and metadata. Plain data, so that the commands can build it without
// the PDF libraries.
#include <string>
#include <vector>

namespace pm {

// One place the page found in the document, in document order. A target
// (`id` set) is where links and bookmarks go; a heading is a target with a
// level. A link (`href` set) is a clickable run of text. `before` is a little
// of the text printed just ahead of `text`, which tells apart repeats.
struct PdfPiece {
  std::string before;
  std::string text;
  std::string id;
  int level = 0;
  std::string title;
  std::string href;
};

struct PdfFinish {
  std::vector<PdfPiece> pieces;
  bool page_numbers = true;
  bool running_head = true;
  bool outline = true;
  std::string head_title;
  std::string head_date;
  std::string title;
  std::string author;
  // The page's margin in points, where the head and the numbers sit.
  double margin = 56.7;
};

// The page's margins, all four alike, for the print settings' two choices
// (the print page keeps its pictures within the same text area).
inline double margin_mm(const std::string& margins) { return margins == "narrow" ? 12 : 20; }

// The paper the engine prints on, and what is added after.
struct PdfExport {
  bool letter = false;
  double margin_mm = 20;
  PdfFinish finish;
};

}  // namespace pm
