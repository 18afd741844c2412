/*
 * Cuts the part of a line shown around one occurrence, placing it in characters and turning to
 * bytes only for the final cut. The constructor measures the white space at both ends once; each
 * window then resumes from the cursors the last one left.
 */
#include "preview.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace pm {

PreviewLine::PreviewLine(std::string_view line) : line_(line), total_(text::count_scalars(line)) {
  std::size_t i = 0;
  while (lead_ < total_) {
    std::size_t next = i;
    if (!text::is_white_space(text::decode(line, next))) break;
    i = next;
    ++lead_;
  }
  std::size_t end = line.size();
  while (trail_ < total_) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    if (!text::is_white_space(text::decode(line, next))) break;
    end = start;
    ++trail_;
  }
}

std::size_t PreviewLine::offset(Cursor& cur, std::size_t k) const {
  // The cursor cannot step back: a character behind it is counted again from the line's start.
  if (k < cur.chars) cur = Cursor{};
  while (cur.chars < k && cur.bytes < line_.size()) {
    ++cur.bytes;
    while (cur.bytes < line_.size() && (static_cast<unsigned char>(line_[cur.bytes]) & 0xC0) == 0x80) ++cur.bytes;
    ++cur.chars;
  }
  return cur.bytes;
}

Preview PreviewLine::at(std::size_t column) {
  // A line of white space alone is counted whole from both ends, so the plain difference would
  // wrap below zero.
  const std::size_t width = total_ > lead_ + trail_ ? total_ - lead_ - trail_ : 0;
  const std::size_t c = std::min(column > lead_ ? column - lead_ : 0, width);
  std::size_t from = c > kPreviewLead ? c - kPreviewLead : 0;
  // Near the end the window slides back to stay full: with width 300 and c 250, from drops from
  // 170 to 140, and start ends at 111 with the leading ellipsis counted.
  if (from + kPreviewChars > width) from = width > kPreviewChars ? width - kPreviewChars : 0;
  const std::size_t to = std::min(from + kPreviewChars, width);
  Preview p;
  p.start = static_cast<std::uint32_t>(c - from);
  if (from > 0) {
    p.text = "\u2026";
    ++p.start;
  }
  if (to > from) {
    std::size_t b = offset(from_, lead_ + from);
    std::size_t e = offset(to_, lead_ + to);
    p.text.append(line_.substr(b, e - b));
  }
  if (to < width) p.text += "\u2026";
  return p;
}

Preview make_preview(std::string_view line, std::size_t column) { return PreviewLine(line).at(column); }

}  // namespace pm
