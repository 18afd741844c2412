/*
 * Builds a GTK window around one WebKit view and passes what happens to both on to the App. The
 * constructor installs the bridge and connects the handlers before it loads the page, so the first
 * navigation already meets them. GTK calls back through functions that get the Window as their
 * data pointer. window_ is the shared sign of life: on_destroy clears it, and later calls test it
 * before touching a widget. Positions and sizes cross between GTK's logical units and physical
 * pixels by the scale factor, except in center(), which stays in logical units.
 */
#include "window.hpp"

#include <string_view>

#include "app.hpp"
#include "bridge.hpp"
#include "printing.hpp"

namespace shell {
namespace {

// substr cuts at the end of the text, so a text shorter than the prefix compares unequal instead
// of throwing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Pages navigate only within the embedded interface; links that leave it are
// the interface's business, never a navigation of the view.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto* window = static_cast<Window*>(data);
  // TRUE tells WebKit that the decision has been made here; FALSE leaves it to the default
  // handling, which lets the load go on.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(nav));
  const std::string uri = webkit_uri_request_get_uri(request);
  // The slash after the host matters: without it, a longer host name that merely begins with
  // "localhost" would match too.
  const std::string own = window->app().config().scheme + "://localhost/";
  if (starts_with(uri, own) || uri == "about:blank") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// The page's own window.close() takes the same path as Window::close(), so CloseRequested is
// announced before the window goes.
gboolean on_view_close(WebKitWebView*, gpointer data) {
  static_cast<Window*>(data)->close();
  return TRUE;
}

// Files dropped on the window reach its page as absolute paths instead of
// being opened by the view itself.
void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer self) {
  // Null when the drop carries no URIs, plain text for instance; returning without stopping the
  // signal leaves such a drop to the view.
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** uri = uris; *uri; ++uri) {
    // URIs that name no local file give null and are skipped, so a mixed drop delivers just its
    // files.
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (paths.empty()) return;
  // This handler runs before the view's own, which would otherwise load the file. As that one no
  // longer runs, the drag has to be finished here; FALSE keeps the source from deleting what was
  // dragged.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gtk_drag_finish(context, TRUE, FALSE, time);
  auto* window = static_cast<Window*>(self);
  window->app().deliver_drop(*window, paths);
}

// X numbers the mouse's back and forward buttons 8 and 9, and WebKitGTK
// hands them to the page as primary-button presses: a back press could start
// a drag or close a dialog. The view never sees them; the page gets the
// release a browser would send, in the DOM's numbering (3 back, 4 forward).
gboolean on_view_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->button != 8 && event->button != 9) return FALSE;
  // Presses, double presses included, are swallowed without a script; the release alone reaches
  // the page.
  if (event->type == GDK_BUTTON_RELEASE) {
    auto* window = static_cast<Window*>(self);
    // Event positions are in widget units, while the page counts in CSS pixels: at zoom 1.5, x =
    // 300 becomes 200.
    const double zoom = webkit_web_view_get_zoom_level(window->view());
    window->evaluate(button_release_script(event->button == 8 ? 3 : 4, event->x / zoom, event->y / zoom));
  }
  return TRUE;
}

}  // namespace

Window::Window(App& app, const WindowSpec& spec, WebKitWebContext* context, GtkWindow* owner)
    : app_(app), label_(spec.label) {
  manager_ = webkit_user_content_manager_new();
  install_bridge(this, manager_, spec.init_script);
  // These three properties can be set only at construction, hence g_object_new instead of a later
  // setter.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager_,
                                       "is-controlled-by-automation", app.config().automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, app.config().automation ? TRUE : FALSE);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, spec.title.c_str());
  gtk_window_set_default_size(window_, spec.width, spec.height);
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // With destroy-with-parent, the owner's end also destroys this window, which then arrives in
  // on_destroy without a CloseRequested before it.
  if (owner) {
    gtk_window_set_transient_for(window_, owner);
    gtk_window_set_destroy_with_parent(window_, TRUE);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER_ON_PARENT);
  }
  // The container takes over the view's floating reference, so view_ is borrowed and lasts only as
  // long as the window.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_view_button), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_view_button), this);
  install_printing(view_, *this);

  const std::string uri = app.config().scheme + "://localhost/" + spec.page;
  webkit_web_view_load_uri(view_, uri.c_str());
  // The view is shown even for a hidden window, so that show() later needs to show just the top
  // level.
  gtk_widget_show(GTK_WIDGET(view_));
  if (spec.visible) show();
}

Window::~Window() {
  // The manager is kept alive by our own reference even after GTK has destroyed the window, so its
  // handlers are dropped in either case.
  g_signal_handlers_disconnect_by_data(manager_, this);
  if (window_) {
    // Disconnecting comes before the destroy call; otherwise on_destroy would run and report a
    // Window that is already being destructed.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  g_object_unref(manager_);
}

// GTK sends this event for moves and resizes alike, and also when neither value changed, so each
// is compared with the last one reported. The first event finds nothing stored and reports the
// size at least.
gboolean Window::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (const auto pos = w->outer_position()) {
    if (!w->last_position_ || w->last_position_->x != pos->x || w->last_position_->y != pos->y) {
      w->last_position_ = pos;
      w->app_.window_event(*w, {WindowEventKind::Moved, *pos, {}});
    }
  }
  const Size size = w->inner_size();
  if (!w->last_size_ || w->last_size_->width != size.width || w->last_size_->height != size.height) {
    w->last_size_ = size;
    w->app_.window_event(*w, {WindowEventKind::Resized, {}, size});
  }
  return FALSE;
}

gboolean Window::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  w->app_.window_event(*w, {WindowEventKind::CloseRequested, {}, {}});
  // FALSE lets GTK go on to destroy the window, which leads to on_destroy.
  return FALSE;
}

// window_ is cleared before the application is told, so is_alive() is already false in that call.
// The call comes last, and nothing here touches the object after it.
void Window::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  g_signal_handlers_disconnect_by_data(w->view_, w);
  w->window_ = nullptr;
  w->app_.window_destroyed(*w);
}

int Window::scale_factor() const { return window_ ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))) : 1; }

std::optional<Point> Window::outer_position() const {
  if (!window_) return std::nullopt;
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  const int s = scale_factor();
  // A logical position of (100, 50) at scale 2 is reported as (200, 100).
  return Point{x * s, y * s};
}

Size Window::inner_size() const {
  if (!window_) return {};
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  const int s = scale_factor();
  return {w * s, h * s};
}

bool Window::is_maximized() const { return window_ && gtk_window_is_maximized(window_); }

std::vector<Rect> Window::monitors() const {
  std::vector<Rect> out;
  // The default display stands in once the window is gone, so the monitors can still be listed.
  GdkDisplay* display = window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
  if (!display) return out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    // Each monitor is scaled by its own factor, not the window's: one at logical x = 1920 with
    // factor 2 is reported at 3840.
    const int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
    out.push_back({g.x * s, g.y * s, g.width * s, g.height * s});
  }
  return out;
}

void Window::set_inner_size(Size size) {
  if (!window_ || size.width <= 0 || size.height <= 0) return;
  const int s = scale_factor();
  // Division drops the remainder: a width of 1001 at scale 2 becomes 500 and reads back as 1000. A
  // width of 1 would become 0, which GTK does not accept, hence the lower bound.
  gtk_window_resize(window_, std::max(1, size.width / s), std::max(1, size.height / s));
}

void Window::set_outer_position(Point p) {
  if (!window_) return;
  const int s = scale_factor();
  gtk_window_move(window_, p.x / s, p.y / s);
}

void Window::center() {
  if (!window_) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // A window not yet realized has no GdkWindow and so no monitor of its own; the primary one is
  // used, or the first where the display names no primary.
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  // The frame extents add the title bar and borders, so the window is centred as it appears on
  // screen.
  if (gdk) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    w = std::max(w, frame.width);
    h = std::max(h, frame.height);
  }
  // An 800 wide window in a 1920 wide work area starts 560 from its left edge. One larger than the
  // area gets offset 0, which keeps its top left corner in view.
  gtk_window_move(window_, area.x + std::max(0, (area.width - w) / 2), area.y + std::max(0, (area.height - h) / 2));
}

void Window::maximize() {
  if (window_) gtk_window_maximize(window_);
}
void Window::show() {
  if (window_) gtk_widget_show(GTK_WIDGET(window_));
}
void Window::set_enabled(bool enabled) {
  if (window_) gtk_widget_set_sensitive(GTK_WIDGET(window_), enabled);
}
void Window::focus() {
  if (window_) gtk_window_present(window_);
}
void Window::set_title(const std::string& title) {
  if (window_) gtk_window_set_title(window_, title.c_str());
}
void Window::close() {
  // GTK queues the delete event for the main loop, so the window still exists when this returns.
  if (window_) gtk_window_close(window_);
}

void Window::evaluate(const std::string& script) {
  if (!window_) return;
  // The length -1 means the script ends at its first NUL. With no callback given, a script error
  // is not reported back here.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace shell
