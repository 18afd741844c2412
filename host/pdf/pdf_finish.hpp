#pragma once
// Finishing a PDF that the web engine printed: poppler reads it back (its
// pages and where each piece of text landed), cairo writes it anew with the
// running head, page numbers, bookmarks, links and metadata.
#include <string>

#include "base/result.hpp"
#include "pdf/pdf_spec.hpp"

namespace pm {

// Writes `out` from `in`; neither may be the other.
Result<void> finish_pdf(const std::string& in, const std::string& out, const PdfFinish& spec);

}  // namespace pm
