// The environment: one engine context with its data folder, the virtual host
// scheme and, for test hosts, WebDriver automation.
#include <gio/gunixinputstream.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/host_switches.hpp"
#include "core/startup_timings.hpp"
#include "fsbroker/broker_error.hpp"
#include "webkit/scheme.hpp"
#include "webview/engine.hpp"
#include "webview/ui_thread.hpp"

namespace pm::webview {

namespace {

// A system error as a result code, the way the shell wraps one.
HRESULT from_errno(int err) { return com::hresult(0x80070000u | (static_cast<std::uint32_t>(err) & 0xFFFFu)); }

void finish_with_error(WebKitURISchemeRequest* request, const std::string& text) {
  // Only the exact not-found text becomes a not-found error; every other refusal is reported as
  // permission denied.
  const bool missing = text == broker_error::kNotFound;
  scheme::refuse(request, missing ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_PERMISSION_DENIED,
                 text + ": " + webkit_uri_scheme_request_get_path(request));
}

// Serves a mapped folder's file to the view that asked. The file is streamed
// by the engine, never read whole on this thread.
void on_virtual_host_request(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // The scheme handler is registered once for the context, but each view carries its own table, so
  // the asking view decides which folder a host name means. A view that is gone or detached has no
  // table, and its request ends as not found.
  auto* hosts = view ? static_cast<VirtualHosts*>(g_object_get_data(G_OBJECT(view), kVirtualHostsKey)) : nullptr;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (hosts == nullptr || uri == nullptr || g_uri_get_host(uri) == nullptr) {
    if (uri) g_uri_unref(uri);
    finish_with_error(request, broker_error::kNotFound);
    return;
  }
  // The parsed path is percent-decoded: "a%20b.md" in the address is opened as "a b.md". Host and
  // path belong to uri, which is therefore released only after the call.
  auto file = hosts->open(g_uri_get_host(uri), g_uri_get_path(uri));
  g_uri_unref(uri);
  if (!file) {
    finish_with_error(request, file.error());
    return;
  }
  struct stat st;
  // The size is asked of the open descriptor, so it belongs to the file being streamed even if its
  // path has been replaced since.
  if (::fstat(file->fd.get(), &st) != 0) {
    finish_with_error(request, broker_error::kNotFound);
    return;
  }
  // The descriptor's ownership passes to the stream, which closes it (TRUE); release keeps file
  // from closing it as well.
  GInputStream* stream = g_unix_input_stream_new(file->fd.release(), TRUE);
  scheme::respond(request, stream, st.st_size, file->media_type,
                  {{"Access-Control-Allow-Origin", file->allow_cors ? "*" : nullptr}});
  g_object_unref(stream);
}

}  // namespace

// Owns the web context's reference. It must live in a shared_ptr, because create_controller takes
// a share of it for the queued work.
class EnvironmentImpl final : public Environment, public std::enable_shared_from_this<EnvironmentImpl> {
 public:
  EnvironmentImpl(WebKitWebContext* context, bool automation) : context_(context), automation_(automation) {}
  ~EnvironmentImpl() override { g_object_unref(context_); }

  HRESULT create_controller(com::HWND parent, ControllerCompleted done) override {
    // Wrong arguments are reported by the return value alone, and done is not called. After S_OK
    // the outcome comes through done, from the queued task.
    if (parent == nullptr || !GTK_IS_CONTAINER(parent) || !done) return com::E_INVALIDARG;
    // Keeps the parent's memory valid until the task has run; both ways out of the task drop this
    // reference.
    g_object_ref(parent);
    auto self = shared_from_this();
    post_to_ui_thread([self, parent, done = std::move(done)] {
      // The parent may have gone while the creation was pending.
      if (gtk_widget_in_destruction(parent)) {
        g_object_unref(parent);
        done(com::E_ABORT, nullptr);
        return;
      }
      auto controller = make_controller(self, self->context_, parent, self->automation_);
      g_object_unref(parent);
      done(com::S_OK, std::move(controller));
    });
    return com::S_OK;
  }

  // The view a WebDriver session drives: the most recent one.
  WebKitWebView* automation_view = nullptr;

 private:
  WebKitWebContext* context_;
  bool automation_;
};

namespace {

// The signal handlers get env as a plain pointer and take no share of it, so the caller has to
// keep the environment alive as long as sessions can start.
void start_automation(WebKitWebContext* context, EnvironmentImpl* env) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "parchlet-markdown-preview");
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                                        // The session is given the view that already exists
                                        // instead of a new one; this is null when no view is
                                        // noted.
                                        return static_cast<EnvironmentImpl*>(data)->automation_view;
                                      }),
                                      data);
                   }),
                   env);
}

}  // namespace

void note_automation_view(const std::shared_ptr<EnvironmentImpl>& env, WebKitWebView* view) {
  env->automation_view = view;
}

void forget_automation_view(const std::shared_ptr<EnvironmentImpl>& env, WebKitWebView* view) {
  // With views A and then B made, closing A leaves B noted. Closing B leaves none, as A is not
  // brought back.
  if (env->automation_view == view) env->automation_view = nullptr;
}

HRESULT create_environment(const std::string& user_data_folder, EnvironmentCompleted done) {
  if (user_data_folder.empty() || !done) return com::E_INVALIDARG;
  post_to_ui_thread([folder = user_data_folder, done = std::move(done)] {
    // A folder that already exists counts as success; new ones are open to their owner only. On
    // failure errno is read at once: 13 (EACCES) becomes 0x8007000D.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      done(from_errno(errno), nullptr);
      return;
    }
    const std::string cache = folder + "/cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folder.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    previewer::mark_startup("environment: creating the web context");
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // WebKit requires this before the context has started any web process, so it is set before a
    // view can be made.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    scheme::register_scheme(context, std::string(kVirtualHostScheme).c_str(), on_virtual_host_request, nullptr);
    // Only the first environment of a process may take a WebDriver session.
    static bool automation_taken = false;
    // Read and set only in tasks on the UI thread, so the flag needs no lock. Later environments
    // work as usual, without automation.
    const bool automation = !automation_taken && previewer::host_switches().webview_automation;
    auto env = std::make_shared<EnvironmentImpl>(context, automation);
    if (automation) {
      automation_taken = true;
      // The session outlives any one preview; the environment is kept for it.
      static std::shared_ptr<EnvironmentImpl> kept;
      kept = env;
      start_automation(context, env.get());
    }
    previewer::mark_startup("environment: web context made");
    done(com::S_OK, std::move(env));
  });
  return com::S_OK;
}

}  // namespace pm::webview
