#pragma once
// How a file browser finds the preview handler of a file: the file type's
// preview handler key names a class, and the class's InprocServer32 key
// names the library that serves it. The user's root is asked first, then the
// machine's, as the merged view of the two does.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "com/guid.hpp"
#include "registry/roots.hpp"

namespace pm::previewhost {

struct HandlerLocation {
  com::CLSID clsid;
  std::string library;
};

// Fails with a sentence for the user: no extension, no handler registered
// for it, a class without a library.
Result<HandlerLocation> find_preview_handler(const std::string& file_path);

// Whether the library of ours registers itself for this file's extension.
bool registers_for(const std::string& file_path);

// Each root's own registration for the file's type, the user's first: what
// the host falls back on when the merged view names a library that is gone.
struct RootHandler {
  registry::RegistryRoot root;
  HandlerLocation location;
};
std::vector<RootHandler> handlers_by_root(const std::string& file_path);

// Whether the library loads and has the exports a preview handler library
// has; the loader's reason otherwise.
Result<void> library_loads(const std::string& library);

}  // namespace pm::previewhost
