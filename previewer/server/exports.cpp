// The four functions the file manager and the registration command call,
// with C linkage. Everything else in the library is hidden.
#include <new>

#include "core/log.hpp"
#include "registration/identifiers.hpp"
#include "registration/registration.hpp"
#include "server/class_factory.hpp"
#include "server/library_path.hpp"
#include "server/module_state.hpp"

using namespace pm::com;
using pm::previewer::CLSID_PreviewHandler;

#define PM_EXPORT extern "C" __attribute__((visibility("default")))

PM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_PreviewHandler) return CLASS_E_CLASSNOTAVAILABLE;
  // The factory starts with one reference. A known interface takes the count 1, 2, 1 and leaves
  // the caller as owner; an unknown one takes it 1, 0, which deletes the factory, with *ppv still
  // null.
  auto* factory = new (std::nothrow) pm::previewer::PmClassFactory();
  if (factory == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

// A factory alone does not hold the library: it needs a live preview object or a held lock to make
// this S_FALSE.
PM_EXPORT HRESULT DllCanUnloadNow() { return pm::previewer::module_counts().idle() ? S_OK : S_FALSE; }

PM_EXPORT HRESULT DllRegisterServer() {
  const std::string path = pm::previewer::library_path();
  // Registration is given this path, so an unknown one fails here, before register_server has been
  // called.
  if (path.empty()) {
    pm::previewer::write_log("DllRegisterServer: the library's own path is unknown");
    return SELFREG_E_CLASS;
  }
  return pm::previewer::register_server(path);
}

PM_EXPORT HRESULT DllUnregisterServer() { return pm::previewer::unregister_server(); }
