#pragma once
// Link annotations, written with qpdf: the cairo of Debian 12 (1.16) writes a
// damaged cross-reference table as soon as a page carries a link.
#include <string>
#include <vector>

#include "base/result.hpp"

namespace pm {

struct PdfBox {
  double x, y, width, height;  // points, from the page's top left
};

struct PdfLink {
  int page;
  std::vector<PdfBox> boxes;
  std::string uri;     // a web link, or
  int to_page = -1;    // a place in the document: its page and point
  double to_x = 0, to_y = 0;
};

// Copies `in` to `out` with the links added to their pages.
Result<void> add_links(const std::string& in, const std::string& out, const std::vector<PdfLink>& links);

}  // namespace pm
