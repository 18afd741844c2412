/*
 * Takes a file path and a parent widget to a running page through a chain of asynchronous steps:
 * DoPreview creates the environment, its completion creates the controller, and that one's
 * completion sets up the web view and starts a thread that reads the document. The text comes back
 * to the UI thread, where it is injected before the page is navigated to. Initialize and SetWindow
 * have to come before DoPreview, since the chain uses the path and parent they store. A pending
 * step holds a reference to the object and the value of start_ it began with, so one overtaken by
 * Unload or a newer DoPreview leaves the handler's state alone.
 */
#include "handler/preview_handler.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <thread>

#include "core/log.hpp"
#include "core/startup_timings.hpp"
#include "handler/desktop.hpp"
#include "handler/page_protocol.hpp"
#include "handler/page_setup.hpp"
#include "server/library_path.hpp"
#include "server/module_state.hpp"
#include "webview/ui_thread.hpp"
#include "webview/webview.hpp"

namespace pm::previewer {

using namespace pm::com;

namespace {

std::string hr_text(HRESULT hr) { return std::to_string(hr); }

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

PreviewHandler::PreviewHandler() { module_counts().objects.fetch_add(1); }

// Reached through Release at zero, so no completion that holds a reference can still be pending.
// The controller is closed before the pointers are dropped, because the message callback carries a
// plain this pointer. The library's object count goes down last, after the teardown and the site's
// release.
PreviewHandler::~PreviewHandler() {
  if (controller_) controller_->close();
  web_view_.reset();
  controller_.reset();
  environment_.reset();
  if (site_ != nullptr) site_->Release();
  module_counts().objects.fetch_sub(1);
}

// IUnknown is answered with the IPreviewHandler base, the same pointer each time, because COM
// callers compare IUnknown pointers to tell whether two interfaces belong to one object.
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
    // The caller's pointer is already null here and no reference has been taken.
    return E_NOINTERFACE;
  }
  // This reference belongs to the caller, who gives it back with Release.
  AddRef();
  return S_OK;
}

ULONG PreviewHandler::AddRef() { return refs_.add(); }

ULONG PreviewHandler::Release() {
  // The count is kept in a local, since refs_ is gone once the object has deleted itself.
  ULONG left = refs_.release();
  if (left == 0) delete this;
  return left;
}

// The shared pointer's deleter calls Release instead of delete. However many copies a callback
// makes, they share one COM reference, given back when the last copy goes.
std::shared_ptr<PreviewHandler> PreviewHandler::hold_for_completion() {
  AddRef();
  return std::shared_ptr<PreviewHandler>(this, [](PreviewHandler* p) { p->Release(); });
}

// IPreviewHandler

HRESULT PreviewHandler::SetWindow(HWND hwnd, const RECT* rect) {
  parent_ = hwnd;
  // The rectangle and window are kept even when there is no controller yet: on_environment_ready
  // reads parent_ and on_controller_ready applies rect_. A null rectangle leaves the former one in
  // force.
  if (rect != nullptr) rect_ = *rect;
  if (controller_ && parent_ != nullptr) {
    controller_->set_parent_window(parent_);
    apply_bounds();
  }
  return S_OK;
}

HRESULT PreviewHandler::SetRect(const RECT* rect) {
  if (rect != nullptr) rect_ = *rect;
  apply_bounds();
  return S_OK;
}

void PreviewHandler::apply_bounds() {
  if (controller_) controller_->set_bounds(rect_);
}

HRESULT PreviewHandler::DoPreview() {
  if (parent_ == nullptr) return E_FAIL;
  const std::string user_data = (state_folder() / "preview-webview2").string();
  write_log("StartWebView: creating env at " + user_data);
  // Makes completions of earlier starts stale. If a second call raises start_ from 1 to 2, the
  // first call's callback compares 2 with its own 1 and does nothing.
  const unsigned start = ++start_;
  auto self = hold_for_completion();
  // The result returned to the host covers this call alone. What fails later in the chain reaches
  // the log, not the host.
  HRESULT hr = webview::create_environment(user_data, [self, start](HRESULT result,
                                                                   std::shared_ptr<webview::Environment> env) {
    if (self->start_ == start) self->on_environment_ready(result, std::move(env));
  });
  if (FAILED(hr)) write_log("CreateEnvironment call FAILED hr=" + hr_text(hr));
  return hr;
}

void PreviewHandler::on_environment_ready(HRESULT result, std::shared_ptr<webview::Environment> env) {
  if (FAILED(result) || !env) {
    // A success code that comes with no environment is logged as E_FAIL, so that the log does not
    // show a success for a failed start.
    write_log("env create FAILED hr=" + hr_text(FAILED(result) ? result : E_FAIL));
    return;
  }
  environment_ = std::move(env);
  auto self = hold_for_completion();
  const unsigned start = start_;
  HRESULT hr = environment_->create_controller(
      parent_, [self, start](HRESULT result, std::shared_ptr<webview::Controller> controller) {
        if (self->start_ == start) {
          self->on_controller_ready(result, std::move(controller));
        } else if (controller) {
          // A controller that arrives too late is stored nowhere, so it has to be closed here;
          // neither Unload nor the destructor would ever see it.
          controller->close();
        }
      });
  if (FAILED(hr)) write_log("CreateController call FAILED hr=" + hr_text(hr));
}

void PreviewHandler::on_controller_ready(HRESULT result, std::shared_ptr<webview::Controller> controller) {
  if (FAILED(result) || !controller) {
    write_log("controller create FAILED hr=" + hr_text(FAILED(result) ? result : E_FAIL));
    return;
  }
  controller_ = std::move(controller);
  // Sizes that arrived while the controller was being created were merely stored, so they are
  // applied now.
  apply_bounds();
  web_view_ = controller_->web_view();
  write_log("controller ready");
  on_web_view_ready();
}

void PreviewHandler::on_web_view_ready() {
  if (!web_view_) return;
  auto& settings = web_view_->settings();
  settings.set_dev_tools_enabled(false);
  settings.set_default_context_menus_enabled(false);

  // The page and the document get separate hosts. The document's folder is mapped with Allow
  // because the page, which comes from the other host, loads the document's pictures from it.
  const std::string doc_folder = document_folder(path_);
  const std::string page_folder = library_folder() + "/preview";
  web_view_->set_virtual_host_name_to_folder_mapping(std::string(kPageHost), page_folder,
                                              webview::HostResourceAccessKind::DenyCors);
  if (!doc_folder.empty()) {
    web_view_->set_virtual_host_name_to_folder_mapping(std::string(kDocumentHost), doc_folder,
                                                webview::HostResourceAccessKind::Allow);
  }

  // Read on a thread of its own: a large file, a slow disk or a file that
  // is not what its name says must not hold the window still.
  mark_startup("reading the document");
  auto self = hold_for_completion();
  const unsigned start = start_;
  // The path is copied because Unload clears path_ while the thread may still be reading. The
  // reference is moved on into the posted callback, so the reading thread keeps none of its own
  // once it has posted, and the start is compared on the UI thread, where start_ changes.
  std::thread([self = std::move(self), start, path = path_]() mutable {
    std::string text = read_document_text(path);
    webview::post_to_ui_thread([self = std::move(self), start, text = std::move(text)] {
      if (self->start_ == start) self->on_document_read(text);
    });
  }).detach();
}

void PreviewHandler::on_document_read(const std::string& text) {
  if (!web_view_) return;
  mark_startup("document read");
  const std::string page_folder = library_folder() + "/preview";
  const std::string script = build_injected_script(text, dark_, webview::virtual_host_origin(kDocumentHost));
  // The script and the message callback are set before navigate: a script added after the document
  // was created would miss it, and the page could send a message before anyone listens. The script
  // carries the theme as it is now; later changes go through SetBackgroundColor.
  web_view_->add_script_to_execute_on_document_created(script);
  // The object outlives its web view: Unload and the destructor close the
  // controller, after which no message arrives.
  web_view_->set_web_message_received([this](const std::string& json) { on_web_message(json); });

  const std::string url = webview::virtual_host_origin(kPageHost) + "/preview.html";
  // Checked for the log alone; navigation is tried either way.
  const bool exists = file_exists(page_folder + "/preview.html");
  write_log("OnWebViewReady: mapping " + page_folder + " -> " + url + " (preview.html exists=" + (exists ? "1" : "0") +
           ")");
  HRESULT hr = web_view_->navigate(url);
  if (FAILED(hr)) write_log("Navigate FAILED hr=" + hr_text(hr));
}

// Acts on what the page asks for. A link is opened after the user confirms it, and a request to
// open the file uses path_ rather than anything the message contains.
void PreviewHandler::on_web_message(const std::string& json) {
  if (json.empty()) return;
  const PageRequest request = read_page_message(json);
  switch (request.kind) {
    case PageRequest::Kind::RefuseLink:
      write_log("openExternal refused (scheme/escape): " + request.url);
      return;
    case PageRequest::Kind::OpenLink: {
      // The box runs its own loop: hold this object until it has answered.
      auto self = hold_for_completion();
      if (confirm_open_link(parent_, link_question(request.url))) open_with_default_application(request.url);
      return;
    }
    case PageRequest::Kind::OpenFile:
      open_in_reader(path_);
      return;
    case PageRequest::Kind::Ignore:
      return;
  }
}

HRESULT PreviewHandler::Unload() {
  // Comes first, so that steps still pending find their start outdated. The window, rectangle,
  // theme and site are kept, so a new preview in the same pane needs just Initialize and
  // DoPreview.
  ++start_;
  if (controller_) controller_->close();
  web_view_.reset();
  controller_.reset();
  environment_.reset();
  path_.clear();
  return S_OK;
}

HRESULT PreviewHandler::SetFocus() {
  if (controller_) controller_->move_focus();
  return S_OK;
}

HRESULT PreviewHandler::QueryFocus(HWND* hwnd) {
  // Success with a null window means that no active window of this process has a focused widget.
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
  // Frees the list alone; the windows in it belong to GTK.
  g_list_free(windows);
  return S_OK;
}

// S_FALSE tells the host that the key was not handled here, so it can process it itself.
HRESULT PreviewHandler::TranslateAccelerator(MSG*) { return S_FALSE; }

// IPreviewHandlerVisuals

HRESULT PreviewHandler::SetBackgroundColor(COLORREF color) {
  // Remembered even without a web view, since on_document_read puts it into the injected script.
  // With a web view, the page is also told by message.
  dark_ = is_dark_background(color);
  if (web_view_) web_view_->post_web_message_as_json(theme_message(dark_));
  return S_OK;
}

HRESULT PreviewHandler::SetFont(const LOGFONTW*) { return S_OK; }
HRESULT PreviewHandler::SetTextColor(COLORREF) { return S_OK; }

// IInitializeWithFile

HRESULT PreviewHandler::Initialize(const char* file_path, DWORD) {
  // A null path is treated as an empty one, and both are refused with E_INVALIDARG.
  path_ = file_path ? file_path : "";
  write_log("Initialize: " + path_);
  return path_.empty() ? E_INVALIDARG : S_OK;
}

// IObjectWithSite

HRESULT PreviewHandler::SetSite(IUnknown* site) {
  // The new site gains its reference before the old one loses its own. Setting the same site twice
  // could otherwise destroy it in between. A null site just clears the old one.
  if (site != nullptr) site->AddRef();
  if (site_ != nullptr) site_->Release();
  site_ = site;
  return S_OK;
}

HRESULT PreviewHandler::GetSite(REFIID riid, void** site) {
  if (site == nullptr) return E_POINTER;
  *site = nullptr;
  if (site_ == nullptr) return E_FAIL;
  // The query adds the reference that the caller receives; site_ keeps its own.
  return site_->QueryInterface(riid, site);
}

// IOleWindow

HRESULT PreviewHandler::GetWindow(HWND* hwnd) {
  if (hwnd != nullptr) *hwnd = parent_;
  return S_OK;
}

HRESULT PreviewHandler::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

}  // namespace pm::previewer
