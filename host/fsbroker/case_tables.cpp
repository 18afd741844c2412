/*
 * Asks ICU which characters lower-casing changes, and picks from them those whose lower case is
 * not one character long. ColumnMap adds up these lengths along a line, and its lookups search the
 * running totals to turn a lower-cased column into a written one. Both tables are built on first
 * use and kept.
 */
#include "case_tables.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <mutex>

#include "base/text.hpp"

namespace pm {

const std::vector<Lowering>& lowerings() {
  static std::vector<Lowering> table;
  static std::once_flag once;
  std::call_once(once, [] {
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
      if (!u_hasBinaryProperty(cp, UCHAR_CHANGES_WHEN_LOWERCASED)) continue;
      std::string ch;
      icu::UnicodeString(cp).toUTF8String(ch);
      // The "a" in front supplies the preceding letter; its own lower case is one byte, which
      // substr drops.
      table.push_back(Lowering{ch, text::to_lower(ch), text::to_lower("a" + ch).substr(1)});
    }
  });
  return table;
}

namespace {

// The characters whose lower case alone is more than one character, with
// that length. Lower-casing in context changes no length: final sigma is
// one character either way.
struct Growing {
  char32_t ch;
  std::size_t chars;
};
const std::vector<Growing>& growing() {
  static const std::vector<Growing> table = [] {
    std::vector<Growing> out;
    for (const Lowering& l : lowerings()) {
      const std::size_t n = text::count_scalars(l.alone);
      std::size_t i = 0;
      if (n != 1) out.push_back(Growing{text::decode(l.ch, i), n});
    }
    return out;
  }();
  return table;
}

}  // namespace

void ColumnMap::measure(std::string_view line, std::string_view lowered) {
  const std::size_t chars = text::count_scalars(line);
  // Leaves ends_ empty, which start and end take as "columns are unchanged".
  if (chars == text::count_scalars(lowered)) return;
  ends_.resize(chars);
  std::size_t total = 0, k = 0;
  for (std::size_t i = 0; i < line.size();) {
    const char32_t c = text::decode(line, i);
    std::size_t n = 1;
    if (c >= 0x80)
      for (const Growing& g : growing())
        if (g.ch == c) n = g.chars;
    total += n;
    // For "İa" the totals are 2 and 3.
    ends_[k++] = total;
  }
}

std::size_t ColumnMap::start(std::size_t column) const {
  if (ends_.empty()) return column;
  return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), column) - ends_.begin());
}

std::size_t ColumnMap::end(std::size_t column) const {
  if (ends_.empty() || column == 0) return column;
  // The first total that reaches `column` marks the last character touched: with totals 2 and 3,
  // columns 1 and 2 both give 1, and 3 gives 2.
  return static_cast<std::size_t>(std::lower_bound(ends_.begin(), ends_.end(), column) - ends_.begin()) + 1;
}

}  // namespace pm
