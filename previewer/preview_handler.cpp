#include "preview_handler.hpp"

#include "module_state.hpp"

namespace pm::previewer {

using namespace pm::com;

PreviewHandler::PreviewHandler() { moduleCounts().objects.fetch_add(1); }

PreviewHandler::~PreviewHandler() { moduleCounts().objects.fetch_sub(1); }

HRESULT PreviewHandler::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Each interface has its own base subobject, so the pointer handed out
  // must be the one of the interface asked for.
  if (riid == IID_IUnknown || riid == IID_IPreviewHandler) {
    *ppv = static_cast<IPreviewHandler*>(this);
  } else if (riid == IID_IPreviewHandlerVisuals) {
    *ppv = static_cast<IPreviewHandlerVisuals*>(this);
  } else if (riid == IID_IInitializeWithFile) {
    *ppv = static_cast<IInitializeWithFile*>(this);
  } else if (riid == IID_IObjectWithSite) {
    *ppv = static_cast<IObjectWithSite*>(this);
  } else if (riid == IID_IOleWindow) {
    *ppv = static_cast<IOleWindow*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // The caller owns the pointer it gets and must give this reference back with Release.
  AddRef();
  return S_OK;
}

ULONG PreviewHandler::AddRef() { return refs_.fetch_add(1) + 1; }

ULONG PreviewHandler::Release() {
  ULONG left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT PreviewHandler::SetWindow(HWND, const RECT*) { return E_NOTIMPL; }
HRESULT PreviewHandler::SetRect(const RECT*) { return E_NOTIMPL; }
HRESULT PreviewHandler::DoPreview() { return E_NOTIMPL; }
HRESULT PreviewHandler::Unload() { return E_NOTIMPL; }
HRESULT PreviewHandler::SetFocus() { return E_NOTIMPL; }
HRESULT PreviewHandler::QueryFocus(HWND*) { return E_NOTIMPL; }
HRESULT PreviewHandler::TranslateAccelerator(MSG*) { return E_NOTIMPL; }

HRESULT PreviewHandler::SetBackgroundColor(COLORREF) { return E_NOTIMPL; }
HRESULT PreviewHandler::SetFont(const LOGFONTW*) { return E_NOTIMPL; }
HRESULT PreviewHandler::SetTextColor(COLORREF) { return E_NOTIMPL; }

HRESULT PreviewHandler::Initialize(const char*, DWORD) { return E_NOTIMPL; }

HRESULT PreviewHandler::SetSite(IUnknown*) { return E_NOTIMPL; }
HRESULT PreviewHandler::GetSite(REFIID, void** site) {
  if (site != nullptr) *site = nullptr;
  return E_NOTIMPL;
}

HRESULT PreviewHandler::GetWindow(HWND*) { return E_NOTIMPL; }
HRESULT PreviewHandler::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

}  // namespace pm::previewer
