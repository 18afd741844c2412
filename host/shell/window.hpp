#pragma once
// One top-level GTK window holding one web view. Sizes and positions in this
// interface are physical pixels, as the window state file stores them.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config.hpp"

namespace shell {

struct Point {
  int x = 0;
  int y = 0;
};
struct Size {
  int width = 0;
  int height = 0;
};
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

class App;
struct WindowEvent;

class Window {
 public:
  Window(App& app, const WindowSpec& spec, WebKitWebContext* context, GtkWindow* owner);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  App& app() const { return app_; }
  const std::string& label() const { return label_; }
  bool is_alive() const { return window_ != nullptr; }
  GtkWindow* gtk() const { return window_; }
  WebKitWebView* view() const { return view_; }

  std::optional<Point> outer_position() const;
  Size inner_size() const;
  bool is_maximized() const;
  int scale_factor() const;
  std::vector<Rect> monitors() const;

  void set_inner_size(Size size);
  void set_outer_position(Point p);
  void center();
  void maximize();
  void show();
  void set_enabled(bool enabled);
  void focus();
  void set_title(const std::string& title);
  // Asks to close: the window-event hook sees the request, then the window goes.
  void close();

  // Runs JavaScript in the page; its result is ignored.
  void evaluate(const std::string& script);

  // Called for this window's events, after the application's window-event hook.
  void add_event_listener(std::function<void(const WindowEvent&)> listener) {
    listeners_.push_back(std::move(listener));
  }
  void notify(const WindowEvent& event) const {
    for (const auto& l : listeners_) l(event);
  }

 private:
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  App& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;  // null once GTK has destroyed it
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* manager_ = nullptr;
  std::optional<Point> last_position_;
  std::optional<Size> last_size_;
  std::vector<std::function<void(const WindowEvent&)>> listeners_;
};

}  // namespace shell
