#pragma once
// Registering the preview library that sits beside the running program, or
// removing its registration, through the library's own exports, as the
// system's registration tool does with a library it is given.
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "com/hresult.hpp"

namespace pm::previewer {

inline constexpr char kLibraryFileName[] = "parchlet-markdown-preview.so";

// The library in the running program's own folder (symbolic links to the
// program resolved).
std::filesystem::path library_beside_program();

// The export's answer, or why it could not be called.
Result<com::HRESULT> call_registration_export(const std::filesystem::path& library, bool unregister);

}  // namespace pm::previewer
