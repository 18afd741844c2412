#pragma once
// The text form of a registry store file, close to the registry's own
// export files so that a person can read and mend it:
//
//   parchlet-markdown registry, format 1
//   [Software\Classes\CLSID\{…}]
//   @="parchlet-markdown Preview Handler"
//   "DisableLowILProcessIsolation"=dword:00000001
//
// Keys are listed parents first; a key without values is left out when a
// subkey of it follows, as the subkey implies it. See previewer/README.md
// for the whole grammar.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "registry/registry_data.hpp"

namespace pm::registry {

inline constexpr std::string_view kStoreHeader = "parchlet-markdown registry, format 1";

std::string format_store(const RegistryData& data);

// An empty text is an empty store; anything that is not a store fails with
// the line number and what was wrong (the caller adds the file's name).
Result<RegistryData> parse_store(std::string_view text);

}  // namespace pm::registry
