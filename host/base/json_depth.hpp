#pragma once
// How deeply a JSON text nests, found by one pass over the characters, so
// that text from outside can be refused before any recursive parser, copy or
// destructor walks it.
#include <cstddef>
#include <string_view>

namespace pm {

// True when arrays and objects in `text` nest more than `limit` levels deep.
// Brackets inside strings do not count; malformed text is left to the parser.
bool json_nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace pm
