#pragma once
// How a file browser finds the preview handler of a file: the file type's
// preview handler key names a class, and the class's InprocServer32 key
// names the library that serves it. The user's root is asked first, then the
// machine's, as the merged view of the two does.
#include <string>

#include "base/result.hpp"
#include "com/guid.hpp"

namespace pm::previewhost {

struct HandlerLocation {
  com::CLSID clsid;
  std::string library;
};

// Fails with a sentence for the user: no extension, no handler registered
// for it, a class without a library.
Result<HandlerLocation> findPreviewHandler(const std::string& filePath);

// Whether the library of ours registers itself for this file's extension.
bool registersFor(const std::string& filePath);

}  // namespace pm::previewhost
