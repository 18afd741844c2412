#include "registration/registration_call.hpp"

#include <dlfcn.h>

#include "com/exports.hpp"

namespace pm::previewer {

std::filesystem::path libraryBesideProgram() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(".") : self.parent_path()) / kLibraryFileName;
}

Result<com::HRESULT> callRegistrationExport(const std::filesystem::path& library, bool unregister) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fail(std::string("cannot load the preview library: ") + ::dlerror());
  const char* name = unregister ? com::kDllUnregisterServer : com::kDllRegisterServer;
  auto call = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(handle, name));
  if (call == nullptr) {
    ::dlclose(handle);
    return fail(library.string() + " has no " + name);
  }
  const com::HRESULT hr = call();
  ::dlclose(handle);
  return hr;
}

}  // namespace pm::previewer
