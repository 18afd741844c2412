// The four functions the file manager and the registration command call,
// with C linkage. Everything else in the library is hidden.
#include <new>

#include "class_factory.hpp"
#include "identifiers.hpp"
#include "module_state.hpp"

using namespace pm::com;
using pm::previewer::CLSID_PreviewHandler;

#define PM_EXPORT extern "C" __attribute__((visibility("default")))

PM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  // With no place to write there is nothing to clear; past this check, the pointer is nulled
  // first, so the error returns below leave it null.
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_PreviewHandler) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) pm::previewer::PmClassFactory();
  if (factory == nullptr) return E_OUTOFMEMORY;
  // By COM's rules a successful QueryInterface adds the caller's own reference, so the Release
  // drops only the creator's. If the interface is refused, that Release is the last one.
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

// S_FALSE is a success code too, so a caller must compare with S_OK.
PM_EXPORT HRESULT DllCanUnloadNow() { return pm::previewer::moduleCounts().idle() ? S_OK : S_FALSE; }

PM_EXPORT HRESULT DllRegisterServer() { return E_NOTIMPL; }

PM_EXPORT HRESULT DllUnregisterServer() { return S_OK; }
