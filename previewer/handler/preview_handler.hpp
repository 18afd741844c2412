#pragma once
// The preview object the file manager creates for each previewed file. One
// reference-counted object answers for IUnknown and the five preview
// interfaces; while it lives it holds one count of the library's objects.
#include <memory>
#include <string>

#include "com/preview_interfaces.hpp"
#include "com/ref_count.hpp"

namespace pm::webview {
class Environment;
class Controller;
class WebView;
}  // namespace pm::webview

namespace pm::previewer {

class PreviewHandler final : public com::IPreviewHandler,
                             public com::IPreviewHandlerVisuals,
                             public com::IInitializeWithFile,
                             public com::IObjectWithSite,
                             public com::IOleWindow {
 public:
  // Starts with one reference, owned by the caller.
  PreviewHandler();
  PreviewHandler(const PreviewHandler&) = delete;
  PreviewHandler& operator=(const PreviewHandler&) = delete;

  // IUnknown
  com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override;
  com::ULONG AddRef() override;
  com::ULONG Release() override;

  // IPreviewHandler
  com::HRESULT SetWindow(com::HWND hwnd, const com::RECT* rect) override;
  com::HRESULT SetRect(const com::RECT* rect) override;
  com::HRESULT DoPreview() override;
  com::HRESULT Unload() override;
  com::HRESULT SetFocus() override;
  com::HRESULT QueryFocus(com::HWND* hwnd) override;
  com::HRESULT TranslateAccelerator(com::MSG* msg) override;

  // IPreviewHandlerVisuals
  com::HRESULT SetBackgroundColor(com::COLORREF color) override;
  com::HRESULT SetFont(const com::LOGFONTW* font) override;
  com::HRESULT SetTextColor(com::COLORREF color) override;

  // IInitializeWithFile
  com::HRESULT Initialize(const char* file_path, com::DWORD mode) override;

  // IObjectWithSite
  com::HRESULT SetSite(com::IUnknown* site) override;
  com::HRESULT GetSite(com::REFIID riid, void** site) override;

  // IOleWindow
  com::HRESULT GetWindow(com::HWND* hwnd) override;
  com::HRESULT ContextSensitiveHelp(com::BOOL enter_mode) override;

 private:
  ~PreviewHandler();

  // The web view's start, in the order its completions arrive.
  void on_environment_ready(com::HRESULT result, std::shared_ptr<webview::Environment> env);
  void on_controller_ready(com::HRESULT result, std::shared_ptr<webview::Controller> controller);
  void on_web_view_ready();
  void on_document_read(const std::string& text);
  void on_web_message(const std::string& json);
  void apply_bounds();
  // A reference held for a pending completion, given back when it is dropped.
  std::shared_ptr<PreviewHandler> hold_for_completion();

  com::RefCount refs_;
  std::string path_;
  com::HWND parent_ = nullptr;
  com::RECT rect_{};
  bool dark_ = false;
  com::IUnknown* site_ = nullptr;
  std::shared_ptr<webview::Environment> environment_;
  std::shared_ptr<webview::Controller> controller_;
  std::shared_ptr<webview::WebView> web_view_;
  // Which start a completion belongs to: one that arrives after Unload, or
  // after a later DoPreview, is dropped.
  unsigned start_ = 0;
};

}  // namespace pm::previewer
