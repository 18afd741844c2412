#pragma once
// The folder that holds the loaded library file; the preview page is in its
// subfolder "preview".
#include <string>

namespace pm::previewer {

std::string libraryFolder();

}  // namespace pm::previewer
