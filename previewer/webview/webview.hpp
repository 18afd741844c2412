#pragma once
// The web view the preview object hosts: an environment, a controller (the
// hosted widget) and the browser object inside it, with the operations the
// preview object needs, on WebKitGTK. Creation completes asynchronously, on
// the thread that asked (the GTK main thread). Folders are served to the
// page under virtual host names through our own URI scheme, since the engine
// cannot serve https:// from a folder: a virtual host H is reached at
// virtual_host_origin(H).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "com/preview_interfaces.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace pm::webview {

using com::HRESULT;

// The scheme every virtual host is served under.
inline constexpr std::string_view kVirtualHostScheme = "pm-preview";

// "pm-preview://" + host: what "https://" + host is on an engine that can
// serve a folder as https.
std::string virtual_host_origin(std::string_view host);

// Who may read a mapped folder: every origin (Allow), or page loads only,
// not cross-origin requests (DenyCors).
enum class HostResourceAccessKind { Allow, DenyCors };

// What a page may do beyond showing itself. The engine shows no status bar
// and offers pages no host objects, so those two have no switch here.
class Settings {
 public:
  virtual ~Settings() = default;
  virtual void set_dev_tools_enabled(bool on) = 0;
  virtual void set_default_context_menus_enabled(bool on) = 0;
};

class WebView {
 public:
  // Called with the message as JSON text, as the page's
  // window.chrome.webview.postMessage(value) serialised it.
  using MessageHandler = std::function<void(const std::string& json)>;

  virtual ~WebView() = default;
  virtual Settings& settings() = 0;
  // Runs at document start in every page this view loads, after the host
  // channel (window.chrome.webview) exists and before any page script.
  virtual HRESULT add_script_to_execute_on_document_created(const std::string& script) = 0;
  virtual void set_web_message_received(MessageHandler handler) = 0;
  virtual HRESULT navigate(const std::string& uri) = 0;
  // Fires a "message" event on window.chrome.webview with the value; the
  // text must be JSON (E_INVALIDARG otherwise).
  virtual HRESULT post_web_message_as_json(const std::string& json) = 0;
  // E_INVALIDARG for an empty host or a folder that cannot be opened.
  virtual HRESULT set_virtual_host_name_to_folder_mapping(const std::string& host, const std::string& folder,
                                                     HostResourceAccessKind kind) = 0;
  // The engine's widget, for tests that script the page.
  virtual WebKitWebView* widget() = 0;
};

class Controller {
 public:
  virtual ~Controller() = default;
  // In the parent's coordinates; placed exactly in a GtkLayout or GtkFixed,
  // given the whole of any other container.
  virtual HRESULT set_bounds(const com::RECT& bounds) = 0;
  virtual HRESULT set_parent_window(com::HWND parent) = 0;
  virtual HRESULT move_focus() = 0;
  // Takes the widget out of its parent and ends its page; later calls fail.
  virtual HRESULT close() = 0;
  // Null once closed.
  virtual std::shared_ptr<WebView> web_view() = 0;
};

class Environment {
 public:
  using ControllerCompleted = std::function<void(HRESULT, std::shared_ptr<Controller>)>;
  virtual ~Environment() = default;
  // The widget appears in `parent` when `done` runs.
  virtual HRESULT create_controller(com::HWND parent, ControllerCompleted done) = 0;
};

using EnvironmentCompleted = std::function<void(HRESULT, std::shared_ptr<Environment>)>;

// The environment keeps the engine's data (storage, caches) in
// `user_data_folder`, created when missing. E_INVALIDARG without a folder or a
// completion; otherwise S_OK, and `done` runs later on this thread. When the
// program asks for automation (core/host_switches.hpp), the first environment of
// the process accepts a WebDriver session, whose window is the most recent
// web view.
HRESULT create_environment(const std::string& user_data_folder, EnvironmentCompleted done);

}  // namespace pm::webview
