/*
 * Opens the built preview library and turns its exported names into typed function pointers for
 * the tests to call. A failed load or a missing name is recorded as a test failure and leaves
 * pointers null, so a test checks loaded() before its first call. The pointers lead into the
 * library's code and may be used only while the object that opened it lives.
 */
#pragma once
// The built preview library, loaded with dlopen as a file manager loads it,
// and its four exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "com/exports.hpp"

namespace pm::testing {

class PreviewLibrary {
 public:
  explicit PreviewLibrary(const char* path = PM_PREVIEW_LIBRARY) {
    // RTLD_NOW resolves every symbol here, so an unresolved one fails the load and not a later
    // call.
    handle_ = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      ADD_FAILURE() << "dlopen: " << ::dlerror();
      return;
    }
    get_class_object = symbol<com::DllGetClassObjectFn>(com::kDllGetClassObject);
    can_unload_now = symbol<com::DllCanUnloadNowFn>(com::kDllCanUnloadNow);
    register_server = symbol<com::DllRegisterServerFn>(com::kDllRegisterServer);
    unregister_server = symbol<com::DllUnregisterServerFn>(com::kDllUnregisterServer);
  }
  ~PreviewLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  // A copy would close the same handle a second time.
  PreviewLibrary(const PreviewLibrary&) = delete;
  PreviewLibrary& operator=(const PreviewLibrary&) = delete;

  bool loaded() const {
    return get_class_object && can_unload_now && register_server && unregister_server;
  }

  com::DllGetClassObjectFn get_class_object = nullptr;
  com::DllCanUnloadNowFn can_unload_now = nullptr;
  com::DllRegisterServerFn register_server = nullptr;
  com::DllUnregisterServerFn unregister_server = nullptr;

 private:
  template <typename Fn>
  Fn symbol(const char* name) {
    void* p = ::dlsym(handle_, name);
    if (p == nullptr) ADD_FAILURE() << "missing export " << name;
    return reinterpret_cast<Fn>(p);
  }

  void* handle_ = nullptr;
};

}  // namespace pm::testing
