/*
 * Makes preview handlers through a class object that owns itself by reference count. Release
 * deletes it at zero, while LockServer moves a library-wide lock count that belongs to no single
 * factory.
 */
#include "server/class_factory.hpp"

#include <new>

#include "handler/preview_handler.hpp"
#include "server/module_state.hpp"

namespace pm::previewer {

using namespace pm::com;

HRESULT PmClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  // The reference added here belongs to the caller; the refused cases above add none and leave
  // *ppv null.
  AddRef();
  return S_OK;
}

ULONG PmClassFactory::AddRef() { return refs_.add(); }

ULONG PmClassFactory::Release() {
  ULONG left = refs_.release();
  if (left == 0) delete this;
  return left;
}

HRESULT PmClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // The creation reference is held across QueryInterface and dropped afterwards, so on success the
  // caller's reference is the one that remains.
  auto* handler = new (std::nothrow) PreviewHandler();
  if (handler == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = handler->QueryInterface(riid, ppv);
  // An unknown interface leaves no reference but this one, so the object goes.
  handler->Release();
  return hr;
}

HRESULT PmClassFactory::LockServer(BOOL lock) {
  if (lock) {
    module_counts().locks.fetch_add(1);
  } else {
    module_counts().locks.fetch_sub(1);
  }
  return S_OK;
}

}  // namespace pm::previewer
