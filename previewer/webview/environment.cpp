// The environment: one engine context with its data folder, the virtual host
// scheme and, for test hosts, WebDriver automation.
#include <gio/gunixinputstream.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <cerrno>

#include "fsbroker/broker_error.hpp"
#include "core/host_switches.hpp"
#include "core/startup_timings.hpp"
#include "webview/engine.hpp"
#include "webview/ui_thread.hpp"

namespace pm::webview {

namespace {

// A system error as a result code, the way the shell wraps one.
HRESULT fromErrno(int err) { return com::hresult(0x80070000u | (static_cast<std::uint32_t>(err) & 0xFFFFu)); }

void finishWithError(WebKitURISchemeRequest* request, const std::string& text) {
  const bool missing = text == broker_error::kNotFound;
  GError* error = g_error_new(G_IO_ERROR, missing ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_PERMISSION_DENIED, "%s: %s",
                              text.c_str(), webkit_uri_scheme_request_get_path(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Serves a mapped folder's file to the view that asked. The file is streamed
// by the engine, never read whole on this thread.
void onVirtualHostRequest(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto* hosts = view ? static_cast<VirtualHosts*>(g_object_get_data(G_OBJECT(view), kVirtualHostsKey)) : nullptr;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (hosts == nullptr || uri == nullptr || g_uri_get_host(uri) == nullptr) {
    if (uri) g_uri_unref(uri);
    finishWithError(request, broker_error::kNotFound);
    return;
  }
  auto file = hosts->open(g_uri_get_host(uri), g_uri_get_path(uri));
  g_uri_unref(uri);
  if (!file) {
    finishWithError(request, file.error());
    return;
  }
  struct stat st;
  if (::fstat(file->fd.get(), &st) != 0) {
    finishWithError(request, broker_error::kNotFound);
    return;
  }
  GInputStream* stream = g_unix_input_stream_new(file->fd.release(), TRUE);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, st.st_size);
  // Setting headers drops the type given by set_content_type, so the type
  // travels in the headers as well.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file->mediaType.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (file->allowCors) soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_content_type(response, file->mediaType.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

class EnvironmentImpl final : public Environment, public std::enable_shared_from_this<EnvironmentImpl> {
 public:
  EnvironmentImpl(WebKitWebContext* context, bool automation) : context_(context), automation_(automation) {}
  ~EnvironmentImpl() override { g_object_unref(context_); }

  HRESULT createController(com::HWND parent, ControllerCompleted done) override {
    if (parent == nullptr || !GTK_IS_CONTAINER(parent) || !done) return com::E_INVALIDARG;
    g_object_ref(parent);
    auto self = shared_from_this();
    postToUiThread([self, parent, done = std::move(done)] {
      // The parent may have gone while the creation was pending.
      if (gtk_widget_in_destruction(parent)) {
        g_object_unref(parent);
        done(com::E_ABORT, nullptr);
        return;
      }
      auto controller = makeController(self, self->context_, parent, self->automation_);
      g_object_unref(parent);
      done(com::S_OK, std::move(controller));
    });
    return com::S_OK;
  }

  // The view a WebDriver session drives: the most recent one.
  WebKitWebView* automationView = nullptr;

 private:
  WebKitWebContext* context_;
  bool automation_;
};

namespace {

void startAutomation(WebKitWebContext* context, EnvironmentImpl* env) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "parchlet-markdown-preview");
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                                        return static_cast<EnvironmentImpl*>(data)->automationView;
                                      }),
                                      data);
                   }),
                   env);
}

}  // namespace

void noteAutomationView(const std::shared_ptr<EnvironmentImpl>& env, WebKitWebView* view) {
  env->automationView = view;
}

void forgetAutomationView(const std::shared_ptr<EnvironmentImpl>& env, WebKitWebView* view) {
  if (env->automationView == view) env->automationView = nullptr;
}

HRESULT createEnvironment(const std::string& userDataFolder, EnvironmentCompleted done) {
  if (userDataFolder.empty() || !done) return com::E_INVALIDARG;
  postToUiThread([folder = userDataFolder, done = std::move(done)] {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      done(fromErrno(errno), nullptr);
      return;
    }
    const std::string cache = folder + "/cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folder.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    previewer::markStartup("environment: creating the web context");
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(context, std::string(kVirtualHostScheme).c_str(), onVirtualHostRequest,
                                           nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kVirtualHostScheme).c_str());
    // Module scripts are fetched in CORS mode.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kVirtualHostScheme).c_str());
    // Only the first environment of a process may take a WebDriver session.
    static bool automationTaken = false;
    const bool automation = !automationTaken && previewer::hostSwitches().webviewAutomation;
    auto env = std::make_shared<EnvironmentImpl>(context, automation);
    if (automation) {
      automationTaken = true;
      // The session outlives any one preview; the environment is kept for it.
      static std::shared_ptr<EnvironmentImpl> kept;
      kept = env;
      startAutomation(context, env.get());
    }
    previewer::markStartup("environment: web context made");
    done(com::S_OK, std::move(env));
  });
  return com::S_OK;
}

}  // namespace pm::webview
