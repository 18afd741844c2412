#include "registration/registration_call.hpp"

#include <dlfcn.h>

#include "com/exports.hpp"
#include "process/spawn.hpp"

namespace pm::previewer {

std::filesystem::path library_beside_program() {
  auto self = running_executable();
  return (self ? self->parent_path() : std::filesystem::path(".")) / kLibraryFileName;
}

Result<com::HRESULT> call_registration_export(const std::filesystem::path& library, bool unregister) {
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
