#pragma once
// What lower-casing does beyond ASCII, taken from ICU once: the characters
// that change, and the columns of a lower-cased line mapped back to the
// line as written. The search finds occurrences in lower-cased text and
// reports them where they are written.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

// Every character that changes when lower-cased, with its lower case alone
// and after a letter (where a final sigma takes its final form).
struct Lowering {
  std::string ch, alone, after_letter;
};
const std::vector<Lowering>& lowerings();

// Columns of the lower-cased line mapped back to the line as written. A line
// whose lower case has as many characters as it has maps every column to
// itself (no character lowers to nothing); any other line holds a character
// whose lower case is longer (İ becomes "i" and a combining dot above), and
// its map is made once (measure).
class ColumnMap {
 public:
  void measure(std::string_view line, std::string_view lowered);
  // The character as written that the lower-cased character `column` came from.
  std::size_t start(std::size_t column) const;
  // The end (exclusive) as written of the characters that the lower-cased
  // characters before `column` came from: a character whose lower case is
  // cut by `column` counts whole.
  std::size_t end(std::size_t column) const;

 private:
  std::vector<std::size_t> ends_;  // lower-cased characters up to the end of each character as written
};

}  // namespace pm
