#pragma once
// The web view the preview object hosts: an environment, a controller (the
// hosted widget) and the browser object inside it, with the operations the
// preview object needs, on WebKitGTK. Creation completes asynchronously, on
// the thread that asked (the GTK main thread). Folders are served to the
// page under virtual host names through our own URI scheme, since the engine
// cannot serve https:// from a folder: a virtual host H is reached at
// virtualHostOrigin(H).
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
std::string virtualHostOrigin(std::string_view host);

// Who may read a mapped folder: every origin (Allow), or page loads only,
// not cross-origin requests (DenyCors).
enum class HostResourceAccessKind { Allow, DenyCors };

class Settings {
 public:
  virtual ~Settings() = default;
  virtual void setDevToolsEnabled(bool on) = 0;
  virtual void setDefaultContextMenusEnabled(bool on) = 0;
  // The engine shows no status bar and has no host objects; these two are
  // kept so that callers read back what they asked for.
  virtual void setStatusBarEnabled(bool on) = 0;
  virtual void setHostObjectsAllowed(bool on) = 0;
  virtual bool devToolsEnabled() const = 0;
  virtual bool defaultContextMenusEnabled() const = 0;
  virtual bool statusBarEnabled() const = 0;
  virtual bool hostObjectsAllowed() const = 0;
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
  virtual HRESULT addScriptToExecuteOnDocumentCreated(const std::string& script) = 0;
  virtual void setWebMessageReceived(MessageHandler handler) = 0;
  virtual HRESULT navigate(const std::string& uri) = 0;
  // Fires a "message" event on window.chrome.webview with the value; the
  // text must be JSON (E_INVALIDARG otherwise).
  virtual HRESULT postWebMessageAsJson(const std::string& json) = 0;
  // E_INVALIDARG for an empty host or a folder that cannot be opened.
  virtual HRESULT setVirtualHostNameToFolderMapping(const std::string& host, const std::string& folder,
                                                     HostResourceAccessKind kind) = 0;
  // The engine's widget, for tests that script the page.
  virtual WebKitWebView* widget() = 0;
};

class Controller {
 public:
  virtual ~Controller() = default;
  // In the parent's coordinates; placed exactly in a GtkLayout or GtkFixed,
  // given the whole of any other container.
  virtual HRESULT setBounds(const com::RECT& bounds) = 0;
  virtual HRESULT setParentWindow(com::HWND parent) = 0;
  virtual HRESULT moveFocus() = 0;
  // Takes the widget out of its parent and ends its page; later calls fail.
  virtual HRESULT close() = 0;
  // Null once closed.
  virtual std::shared_ptr<WebView> webView() = 0;
};

class Environment {
 public:
  using ControllerCompleted = std::function<void(HRESULT, std::shared_ptr<Controller>)>;
  virtual ~Environment() = default;
  // The widget appears in `parent` when `done` runs.
  virtual HRESULT createController(com::HWND parent, ControllerCompleted done) = 0;
};

using EnvironmentCompleted = std::function<void(HRESULT, std::shared_ptr<Environment>)>;

// The environment keeps the engine's data (storage, caches) in
// `userDataFolder`, created when missing. E_INVALIDARG without a folder or a
// completion; otherwise S_OK, and `done` runs later on this thread. When the
// program asks for automation (core/host_switches.hpp), the first environment of
// the process accepts a WebDriver session, whose window is the most recent
// web view.
HRESULT createEnvironment(const std::string& userDataFolder, EnvironmentCompleted done);

}  // namespace pm::webview
