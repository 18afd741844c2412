#include "handler/preview_handler.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <thread>

#include "handler/desktop.hpp"
#include "server/library_path.hpp"
#include "core/log.hpp"
#include "server/module_state.hpp"
#include "handler/page_setup.hpp"
#include "core/startup_timings.hpp"
#include "webview/ui_thread.hpp"
#include "webview/webview.hpp"

namespace pm::previewer {

using namespace pm::com;

namespace {

std::string hrText(HRESULT hr) { return std::to_string(hr); }

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

PreviewHandler::PreviewHandler() { moduleCounts().objects.fetch_add(1); }

PreviewHandler::~PreviewHandler() {
  if (controller_) controller_->close();
  webView_.reset();
  controller_.reset();
  environment_.reset();
  if (site_ != nullptr) site_->Release();
  moduleCounts().objects.fetch_sub(1);
}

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
  AddRef();
  return S_OK;
}

ULONG PreviewHandler::AddRef() { return refs_.add(); }

ULONG PreviewHandler::Release() {
  ULONG left = refs_.release();
  if (left == 0) delete this;
  return left;
}

std::shared_ptr<PreviewHandler> PreviewHandler::holdForCompletion() {
  AddRef();
  return std::shared_ptr<PreviewHandler>(this, [](PreviewHandler* p) { p->Release(); });
}

// IPreviewHandler

HRESULT PreviewHandler::SetWindow(HWND hwnd, const RECT* rect) {
  parent_ = hwnd;
  if (rect != nullptr) rect_ = *rect;
  if (controller_ && parent_ != nullptr) {
    controller_->setParentWindow(parent_);
    applyBounds();
  }
  return S_OK;
}

HRESULT PreviewHandler::SetRect(const RECT* rect) {
  if (rect != nullptr) rect_ = *rect;
  applyBounds();
  return S_OK;
}

void PreviewHandler::applyBounds() {
  if (controller_) controller_->setBounds(rect_);
}

HRESULT PreviewHandler::DoPreview() {
  if (parent_ == nullptr) return E_FAIL;
  const std::string userData = (dataFolder() / "preview-webview2").string();
  writeLog("StartWebView: creating env at " + userData);
  const unsigned start = ++start_;
  auto self = holdForCompletion();
  HRESULT hr = webview::createEnvironment(userData, [self, start](HRESULT result,
                                                                   std::shared_ptr<webview::Environment> env) {
    if (self->start_ == start) self->onEnvironmentReady(result, std::move(env));
  });
  if (FAILED(hr)) writeLog("CreateEnvironment call FAILED hr=" + hrText(hr));
  return hr;
}

void PreviewHandler::onEnvironmentReady(HRESULT result, std::shared_ptr<webview::Environment> env) {
  if (FAILED(result) || !env) {
    writeLog("env create FAILED hr=" + hrText(FAILED(result) ? result : E_FAIL));
    return;
  }
  environment_ = std::move(env);
  auto self = holdForCompletion();
  const unsigned start = start_;
  HRESULT hr = environment_->createController(
      parent_, [self, start](HRESULT result, std::shared_ptr<webview::Controller> controller) {
        if (self->start_ == start) {
          self->onControllerReady(result, std::move(controller));
        } else if (controller) {
          controller->close();
        }
      });
  if (FAILED(hr)) writeLog("CreateController call FAILED hr=" + hrText(hr));
}

void PreviewHandler::onControllerReady(HRESULT result, std::shared_ptr<webview::Controller> controller) {
  if (FAILED(result) || !controller) {
    writeLog("controller create FAILED hr=" + hrText(FAILED(result) ? result : E_FAIL));
    return;
  }
  controller_ = std::move(controller);
  applyBounds();
  webView_ = controller_->webView();
  writeLog("controller ready");
  onWebViewReady();
}

void PreviewHandler::onWebViewReady() {
  if (!webView_) return;
  auto& settings = webView_->settings();
  settings.setDevToolsEnabled(false);
  settings.setDefaultContextMenusEnabled(false);
  settings.setStatusBarEnabled(false);
  settings.setHostObjectsAllowed(false);

  const std::string docFolder = documentFolder(path_);
  const std::string pageFolder = libraryFolder() + "/preview";
  webView_->setVirtualHostNameToFolderMapping(std::string(kPageHost), pageFolder,
                                              webview::HostResourceAccessKind::DenyCors);
  if (!docFolder.empty()) {
    webView_->setVirtualHostNameToFolderMapping(std::string(kDocumentHost), docFolder,
                                                webview::HostResourceAccessKind::Allow);
  }

  // Read on a thread of its own: a large file, a slow disk or a file that
  // is not what its name says must not hold the window still.
  markStartup("reading the document");
  auto self = holdForCompletion();
  const unsigned start = start_;
  std::thread([self = std::move(self), start, path = path_]() mutable {
    std::string text = readDocumentText(path);
    webview::postToUiThread([self = std::move(self), start, text = std::move(text)] {
      if (self->start_ == start) self->onDocumentRead(text);
    });
  }).detach();
}

void PreviewHandler::onDocumentRead(const std::string& text) {
  if (!webView_) return;
  markStartup("document read");
  const std::string pageFolder = libraryFolder() + "/preview";
  const std::string script = buildInjectedScript(text, dark_, webview::virtualHostOrigin(kDocumentHost));
  webView_->addScriptToExecuteOnDocumentCreated(script);
  // The object outlives its web view: Unload and the destructor close the
  // controller, after which no message arrives.
  webView_->setWebMessageReceived([this](const std::string& json) { onWebMessage(json); });

  const std::string url = webview::virtualHostOrigin(kPageHost) + "/preview.html";
  const bool exists = fileExists(pageFolder + "/preview.html");
  writeLog("OnWebViewReady: mapping " + pageFolder + " -> " + url + " (preview.html exists=" + (exists ? "1" : "0") +
           ")");
  HRESULT hr = webView_->navigate(url);
  if (FAILED(hr)) writeLog("Navigate FAILED hr=" + hrText(hr));
}

void PreviewHandler::onWebMessage(const std::string& json) {
  if (json.empty()) return;
  const PageRequest request = readPageMessage(json);
  switch (request.kind) {
    case PageRequest::Kind::RefuseLink:
      writeLog("openExternal refused (scheme/escape): " + request.url);
      return;
    case PageRequest::Kind::OpenLink: {
      // The box runs its own loop: hold this object until it has answered.
      auto self = holdForCompletion();
      if (confirmOpenLink(parent_, linkQuestion(request.url))) openWithDefaultApplication(request.url);
      return;
    }
    case PageRequest::Kind::OpenFile:
      openInReader(path_);
      return;
    case PageRequest::Kind::Ignore:
      return;
  }
}

HRESULT PreviewHandler::Unload() {
  ++start_;
  if (controller_) controller_->close();
  webView_.reset();
  controller_.reset();
  environment_.reset();
  path_.clear();
  return S_OK;
}

HRESULT PreviewHandler::SetFocus() {
  if (controller_) controller_->moveFocus();
  return S_OK;
}

HRESULT PreviewHandler::QueryFocus(HWND* hwnd) {
  if (hwnd == nullptr) return S_OK;
  *hwnd = nullptr;
  // The focused widget of the active window, as the shell's "window with
  // the keyboard focus" would be.
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWindow* window = GTK_WINDOW(w->data);
    if (gtk_window_is_active(window) && gtk_window_get_focus(window) != nullptr) {
      *hwnd = gtk_window_get_focus(window);
      break;
    }
  }
  g_list_free(windows);
  return S_OK;
}

HRESULT PreviewHandler::TranslateAccelerator(MSG*) { return S_FALSE; }

// IPreviewHandlerVisuals

HRESULT PreviewHandler::SetBackgroundColor(COLORREF color) {
  dark_ = isDarkBackground(color);
  if (webView_) webView_->postWebMessageAsJson(themeMessage(dark_));
  return S_OK;
}

HRESULT PreviewHandler::SetFont(const LOGFONTW*) { return S_OK; }
HRESULT PreviewHandler::SetTextColor(COLORREF) { return S_OK; }

// IInitializeWithFile

HRESULT PreviewHandler::Initialize(const char* file_path, DWORD) {
  path_ = file_path ? file_path : "";
  writeLog("Initialize: " + path_);
  return path_.empty() ? E_INVALIDARG : S_OK;
}

// IObjectWithSite

HRESULT PreviewHandler::SetSite(IUnknown* site) {
  if (site != nullptr) site->AddRef();
  if (site_ != nullptr) site_->Release();
  site_ = site;
  return S_OK;
}

HRESULT PreviewHandler::GetSite(REFIID riid, void** site) {
  if (site == nullptr) return E_POINTER;
  *site = nullptr;
  if (site_ == nullptr) return E_FAIL;
  return site_->QueryInterface(riid, site);
}

// IOleWindow

HRESULT PreviewHandler::GetWindow(HWND* hwnd) {
  if (hwnd != nullptr) *hwnd = parent_;
  return S_OK;
}

HRESULT PreviewHandler::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

}  // namespace pm::previewer
