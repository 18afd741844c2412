#pragma once
// Per-user base folders as the XDG base directory rules name them.
#include <filesystem>

namespace pm::previewer {

// The folder named by the environment variable when it holds an absolute
// path (a relative one is ignored, as the rules ask), else `home_relative`
// below the home folder.
std::filesystem::path xdgFolder(const char* variable, const char* home_relative);

}  // namespace pm::previewer
