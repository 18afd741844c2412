#pragma once
// Where this library was loaded from.
#include <string>

namespace pm::previewer {

// The library file's full path, links resolved; empty if the loader cannot
// tell (it always can for a library loaded with dlopen).
std::string library_path();

// The folder holding the library: the page it shows lives below it.
std::string library_folder();

}  // namespace pm::previewer
