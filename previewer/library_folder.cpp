/*
 * Asks the dynamic loader which file contains this function, resolves links and cuts the path at
 * its last slash; without a slash the answer is empty.
 */
#include "library_folder.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace pm::previewer {

std::string libraryFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  char* real = ::realpath(info.dli_fname, nullptr);
  std::string path = real ? real : info.dli_fname;
  std::free(real);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace pm::previewer
