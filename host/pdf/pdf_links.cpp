/*
 * Copies a PDF through qpdf and adds link annotations to its pages on the way. Each link is
 * checked against the page count, then gets one annotation per box, so a link that covers several
 * boxes becomes several annotations with the same target. Boxes and target points are measured
 * from the top of a page while PDF measures from the bottom, so each y is turned over with the
 * height of the page it lies on. What qpdf throws comes back as a failed Result.
 */
#include "pdf/pdf_links.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace pm {

namespace {

double page_height(QPDFPageObjectHelper& page) {
  const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
  return box.ury - box.lly;
}

QPDFObjectHandle link_annotation(QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages, const PdfLink& link,
                                 const PdfBox& box) {
  const double height = page_height(pages[link.page]);
  auto annot = QPDFObjectHandle::newDictionary();
  annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
  annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
  // Lower edge first, then the upper one: on a page 842 points high, a box at y 100 with height 20
  // spans 722 to 742.
  annot.replaceKey("/Rect", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(
                                box.x, height - box.y - box.height, box.x + box.width, height - box.y)));
  // No frame around the text: the page already shows it as a link.
  annot.replaceKey("/Border", QPDFObjectHandle::parse("[0 0 0]"));
  // A web address wins over a place in the document when both are set.
  if (!link.uri.empty()) {
    auto action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
    action.replaceKey("/URI", QPDFObjectHandle::newString(link.uri));
    annot.replaceKey("/A", action);
  } else {
    QPDFPageObjectHelper& to = pages[link.to_page];
    auto dest = QPDFObjectHandle::newArray();
    dest.appendItem(to.getObjectHandle());
    dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
    dest.appendItem(QPDFObjectHandle::newReal(link.to_x, 2));
    dest.appendItem(QPDFObjectHandle::newReal(page_height(to) - link.to_y, 2));
    // A null zoom keeps the magnification the viewer has at that moment.
    dest.appendItem(QPDFObjectHandle::newNull());
    annot.replaceKey("/Dest", dest);
  }
  return pdf.makeIndirectObject(annot);
}

}  // namespace

Result<void> add_links(const std::string& in, const std::string& out, const std::vector<PdfLink>& links) {
  try {
    QPDF pdf;
    pdf.processFile(in.c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    const int count = static_cast<int>(pages.size());
    for (const PdfLink& link : links) {
      if (link.page < 0 || link.page >= count) continue;
      if (link.uri.empty() && (link.to_page < 0 || link.to_page >= count)) continue;
      QPDFObjectHandle page = pages[link.page].getObjectHandle();
      // Annotations the page already has are kept; the array is made only where there is none.
      if (!page.getKey("/Annots").isArray()) page.replaceKey("/Annots", QPDFObjectHandle::newArray());
      QPDFObjectHandle annots = page.getKey("/Annots");
      for (const PdfBox& box : link.boxes) annots.appendItem(link_annotation(pdf, pages, link, box));
    }
    // qpdf reads objects from the input as it needs them, also while writing, so `in` and `out`
    // must be different files.
    QPDFWriter writer(pdf, out.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    return {};
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace pm
