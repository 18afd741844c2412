/*
 * Finds this library's own file by asking the loader which module holds an address in it, then
 * resolves links.
 */
#include "server/library_path.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace pm::previewer {

std::string library_path() {
  Dl_info info{};
  // Any address inside this library names it.
  if (::dladdr(reinterpret_cast<const void*>(&library_path), &info) == 0 || info.dli_fname == nullptr) return {};
  char* resolved = ::realpath(info.dli_fname, nullptr);
  // Without a resolved path the loader's own name is returned, which may be relative or a link.
  if (resolved == nullptr) return info.dli_fname;
  std::string path = resolved;
  std::free(resolved);
  return path;
}

std::string library_folder() { return std::filesystem::path(library_path()).parent_path().string(); }

}  // namespace pm::previewer
