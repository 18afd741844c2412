#pragma once
// The search's fast path: finding an ASCII needle in a text, ignoring ASCII
// case, with SSE2 where the compiler targets it (every x86-64); on other
// processors, or when the build asks for it (PM_PORTABLE_SEARCH), a
// portable loop gives the same answers.
#include <cstddef>
#include <string>
#include <string_view>

namespace pm {

// First position at or after `from` where `lower` (ASCII, lower-cased)
// occurs in `s`, ignoring ASCII case; npos when it does not.
std::size_t find_ascii_ci(std::string_view s, const std::string& lower, std::size_t from);

// Which ASCII scan this build uses: "sse2" or "portable" (same answers).
const char* search_scan_kind();

}  // namespace pm
