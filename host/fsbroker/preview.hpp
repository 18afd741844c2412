#pragma once
// The preview an occurrence is shown with: a window of its line around it,
// without the line's leading and trailing white space, cut with "…" where
// the line goes on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pm {

inline constexpr std::size_t kPreviewChars = 160;
inline constexpr std::size_t kPreviewLead = 80;

// The preview window around the character at `column` of `line`.
struct Preview {
  std::string text;
  std::uint32_t start = 0;
};
Preview make_preview(std::string_view line, std::size_t column);

// One line's previews: the line is measured once, and the windows of its
// occurrences, which move forward, are found by walking on from the last.
class PreviewLine {
 public:
  explicit PreviewLine(std::string_view line);
  Preview at(std::size_t column);

 private:
  struct Cursor {
    std::size_t chars = 0, bytes = 0;
  };
  // Byte offset of character k, walking on from the cursor.
  std::size_t offset(Cursor& cur, std::size_t k) const;
  std::string_view line_;
  std::size_t total_ = 0, lead_ = 0, trail_ = 0;
  Cursor from_, to_;  // the window's two edges only move forward
};

}  // namespace pm
