// The controller (the hosted widget in its parent) and the browser object in
// it: settings, document-start scripts, messages both ways, navigation and
// the folders mapped to virtual hosts.
#include <nlohmann/json.hpp>

#include "core/startup_timings.hpp"
#include "webview/engine.hpp"
#include "webview/startup_probe.hpp"
#include "webview/ui_thread.hpp"

namespace pm::webview {

namespace {

// The same name is used to register the handler and, as the signal's detail, to connect to it; if
// the two differed, messages from the page would not arrive.
constexpr const char* kChannelName = "pmWebview";
// The result WebView2 gives for a call on a closed controller.
constexpr HRESULT kInvalidState = com::hresult(0x8007139F);

class SettingsImpl final : public Settings {
 public:
  explicit SettingsImpl(WebKitWebView* view) : view_(view) {}
  void set_dev_tools_enabled(bool on) override {
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_), on);
  }
  void set_default_context_menus_enabled(bool on) override { context_menus_ = on; }
  // Read by the view's context-menu handler.
  bool default_context_menus_enabled() const { return context_menus_; }

 private:
  WebKitWebView* view_;
  bool context_menus_ = true;
};

// Borrows the view and its content manager, which the controller owns. A caller may keep this
// object after the controller closes: detach nulls both pointers, and the calls that check view_
// then return kInvalidState.
class WebViewImpl final : public WebView, public std::enable_shared_from_this<WebViewImpl> {
 public:
  WebViewImpl(WebKitWebView* view, WebKitUserContentManager* manager)
      : view_(view), manager_(manager), settings_(view) {
    g_object_set_data(G_OBJECT(view_), kVirtualHostsKey, &hosts_);
    // Returning TRUE suppresses the menu, hence the negation. The handler's data is the settings_
    // member itself, so it has to be disconnected before this object goes.
    context_menu_signal_ = g_signal_connect(
        view_, "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) -> gboolean {
          return !static_cast<SettingsImpl*>(data)->default_context_menus_enabled();
        }),
        &settings_);
    // A page that cannot load leaves the view empty, as the shell's own web
    // view does, rather than showing the engine's error text.
    load_failed_signal_ = g_signal_connect(
        view_, "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) -> gboolean { return TRUE; }),
        nullptr);
    message_signal_ = g_signal_connect(
        manager_, (std::string("script-message-with-reply-received::") + kChannelName).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer data) -> gboolean {
          static_cast<WebViewImpl*>(data)->received(value);
          // The page's call waits for a reply, so it gets undefined at once, even for a message
          // that received drops; the handler's own work comes later and cannot answer through it.
          webkit_script_message_reply_return_value(reply, jsc_value_new_undefined(jsc_value_get_context(value)));
          return TRUE;
        }),
        this);
  }

  ~WebViewImpl() override { detach(); }

  // The widget is gone: nothing reaches this object from the engine again.
  void detach() {
    // Runs from close and again from the destructor; the null check makes the second run do
    // nothing. The first must come while the view and manager are still alive, as the disconnects
    // use both.
    if (view_ == nullptr) return;
    g_signal_handler_disconnect(view_, context_menu_signal_);
    g_signal_handler_disconnect(view_, load_failed_signal_);
    g_signal_handler_disconnect(manager_, message_signal_);
    // The view carries a plain pointer to hosts_, so it is cleared here; a request arriving later
    // finds no table instead of a dead one.
    g_object_set_data(G_OBJECT(view_), kVirtualHostsKey, nullptr);
    view_ = nullptr;
    manager_ = nullptr;
  }

  Settings& settings() override { return settings_; }

  HRESULT add_script_to_execute_on_document_created(const std::string& script) override {
    if (view_ == nullptr) return kInvalidState;
    WebKitUserScript* s = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager_, s);
    // The manager keeps its own reference to the script, so this one can go.
    webkit_user_script_unref(s);
    return com::S_OK;
  }

  void set_web_message_received(MessageHandler handler) override { handler_ = std::move(handler); }

  HRESULT navigate(const std::string& uri) override {
    if (view_ == nullptr) return kInvalidState;
    // Only an absolute URI passes: "page.html" without a scheme gives E_INVALIDARG. S_OK means
    // that the load was asked for, not that it worked.
    if (!g_uri_is_valid(uri.c_str(), G_URI_FLAGS_NONE, nullptr)) return com::E_INVALIDARG;
    webkit_web_view_load_uri(view_, uri.c_str());
    previewer::mark_startup("web view: navigation asked for");
    return com::S_OK;
  }

  HRESULT post_web_message_as_json(const std::string& json) override {
    if (view_ == nullptr) return kInvalidState;
    // The text is pasted into a script below, so it must be one complete JSON value; anything else
    // would be run as code.
    if (!nlohmann::json::accept(json)) return com::E_INVALIDARG;
    // The guard makes the call do nothing in a page that has not defined the receiver. The message
    // is then lost, and the caller still gets S_OK.
    const std::string script = "window.__pmWebviewReceive&&window.__pmWebviewReceive(" + json + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return com::S_OK;
  }

  HRESULT set_virtual_host_name_to_folder_mapping(const std::string& host, const std::string& folder,
                                             HostResourceAccessKind kind) override {
    if (view_ == nullptr) return kInvalidState;
    return hosts_.map(host, folder, kind) ? com::S_OK : com::E_INVALIDARG;
  }

  WebKitWebView* widget() override { return view_; }

 private:
  // Handed on from the event loop, not from inside the engine's dispatch: a
  // handler may run a modal dialog.
  void received(JSCValue* value) {
    // Only string messages are taken; an object or a number posted by the page is dropped without
    // an error.
    if (!jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    std::string json = text ? text : "";
    g_free(text);
    // A weak pointer, so that a queued message does not keep a closed view's object alive.
    std::weak_ptr<WebViewImpl> weak = weak_from_this();
    post_to_ui_thread([weak, json = std::move(json)] {
      auto self = weak.lock();
      // The state is checked again because detach may have run since the message was queued.
      // Holding self keeps this object alive if the handler closes the controller.
      if (self && self->view_ != nullptr && self->handler_) self->handler_(json);
    });
  }

  WebKitWebView* view_;
  WebKitUserContentManager* manager_;
  SettingsImpl settings_;
  VirtualHosts hosts_;
  MessageHandler handler_;
  gulong context_menu_signal_ = 0;
  gulong load_failed_signal_ = 0;
  gulong message_signal_ = 0;
};

void place(GtkWidget* parent, GtkWidget* child, const com::RECT& r) {
  // An inverted or empty rectangle gives size 0 instead of a negative one: left 10 and right 250
  // give 240, left 250 and right 10 give 0.
  const int width = r.right > r.left ? r.right - r.left : 0;
  const int height = r.bottom > r.top ? r.bottom - r.top : 0;
  if (GTK_IS_LAYOUT(parent)) {
    gtk_layout_move(GTK_LAYOUT(parent), child, r.left, r.top);
  } else if (GTK_IS_FIXED(parent)) {
    gtk_fixed_move(GTK_FIXED(parent), child, r.left, r.top);
  } else {
    // Any other container lays out its child by itself, so the bounds have no effect there.
    return;
  }
  gtk_widget_set_size_request(child, width, height);
  // A new size asked for while the parent is being laid out (a host that
  // follows its pane's size-allocate) would only be applied at the next
  // layout, one resize late: the child gets it now.
  if (gtk_widget_get_realized(parent) && gtk_widget_get_visible(child)) {
    GtkRequisition ignored;
    // GTK expects a widget to be measured before it is given a size, and warns otherwise; the
    // result itself is not needed.
    gtk_widget_get_preferred_size(child, &ignored, nullptr);
    // A layout places its children in its own window, a fixed in its parent's.
    GtkAllocation origin{};
    if (!gtk_widget_get_has_window(parent)) gtk_widget_get_allocation(parent, &origin);
    // For a fixed without its own window at (12, 40), bounds starting at (0, 8) put the child at
    // (12, 48). For a layout the origin stays (0, 0).
    GtkAllocation at{origin.x + r.left, origin.y + r.top, width, height};
    gtk_widget_size_allocate(child, &at);
  }
}

void attach(GtkWidget* parent, GtkWidget* child, const com::RECT& r) {
  if (GTK_IS_LAYOUT(parent)) {
    gtk_layout_put(GTK_LAYOUT(parent), child, r.left, r.top);
  } else if (GTK_IS_FIXED(parent)) {
    gtk_fixed_put(GTK_FIXED(parent), child, r.left, r.top);
  } else {
    gtk_container_add(GTK_CONTAINER(parent), child);
  }
  // On a first attach the child is not shown yet, so place only records position and size. When a
  // visible child moves to a realized parent, place also gives it its size at once.
  place(parent, child, r);
  gtk_widget_show(child);
}

// Owns one reference each to the view and the manager, both taken over from make_controller, and
// keeps the environment, and with it the web context, alive as long as it exists.
class ControllerImpl final : public Controller {
 public:
  ControllerImpl(std::shared_ptr<EnvironmentImpl> env, WebKitWebView* view, WebKitUserContentManager* manager,
                 GtkWidget* parent)
      : env_(std::move(env)), view_(view), manager_(manager), parent_(parent),
        web_view_(std::make_shared<WebViewImpl>(view, manager)) {
    // bounds_ is still all zero here, so in a layout or fixed parent the view has no size until
    // set_bounds is called.
    attach(parent_, GTK_WIDGET(view_), bounds_);
  }
  ~ControllerImpl() override { close(); }

  HRESULT set_bounds(const com::RECT& bounds) override {
    if (view_ == nullptr) return kInvalidState;
    // Kept so that set_parent_window can apply the same rectangle in the new parent.
    bounds_ = bounds;
    place(parent_, GTK_WIDGET(view_), bounds_);
    return com::S_OK;
  }

  HRESULT set_parent_window(com::HWND parent) override {
    if (view_ == nullptr) return kInvalidState;
    if (parent == nullptr || !GTK_IS_CONTAINER(parent)) return com::E_INVALIDARG;
    if (parent == parent_) return com::S_OK;
    GtkWidget* child = GTK_WIDGET(view_);
    // Removal drops the old parent's reference. The controller's own reference keeps the view and
    // its page alive until attach puts it in the new parent.
    gtk_container_remove(GTK_CONTAINER(parent_), child);
    parent_ = parent;
    attach(parent_, child, bounds_);
    return com::S_OK;
  }

  HRESULT move_focus() override {
    if (view_ == nullptr) return kInvalidState;
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return com::S_OK;
  }

  HRESULT close() override {
    if (view_ == nullptr) return com::S_OK;
    // The order matters: handlers are disconnected and the automation pointer is cleared while the
    // view is whole, then the widget is destroyed, and only then are the references dropped. A
    // second close finds view_ null and returns S_OK.
    web_view_->detach();
    forget_automation_view(env_, view_);
    GtkWidget* child = GTK_WIDGET(view_);
    // Destroying the widget takes it out of its parent and ends its page.
    gtk_widget_destroy(child);
    g_object_unref(view_);
    g_object_unref(manager_);
    view_ = nullptr;
    manager_ = nullptr;
    web_view_.reset();
    return com::S_OK;
  }

  std::shared_ptr<WebView> web_view() override { return web_view_; }

 private:
  std::shared_ptr<EnvironmentImpl> env_;
  WebKitWebView* view_;
  WebKitUserContentManager* manager_;
  GtkWidget* parent_;
  com::RECT bounds_{};
  std::shared_ptr<WebViewImpl> web_view_;
};

}  // namespace

std::shared_ptr<Controller> make_controller(std::shared_ptr<EnvironmentImpl> env, WebKitWebContext* context,
                                           com::HWND parent, bool automation) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitUserScript* channel = webkit_user_script_new(page_channel_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // Added before the view exists, so the first document already has the page side of the channel.
  webkit_user_content_manager_add_script(manager, channel);
  webkit_user_script_unref(channel);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannelName, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            manager, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                            nullptr));
  // A new widget's reference is floating, and the first container to add it would take it over.
  // Sinking it makes it the controller's own, which close releases later.
  g_object_ref_sink(view);
  previewer::mark_startup("web view made");
  probe_startup(view);
  if (automation) {
    note_automation_view(env, view);
    // A WebDriver session ends by closing its view: the window holding it
    // closes as if the user had closed it.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* closing, gpointer) {
                       GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(closing));
                       if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
                     }),
                     nullptr);
  }
  return std::make_shared<ControllerImpl>(std::move(env), view, manager, parent);
}

}  // namespace pm::webview
