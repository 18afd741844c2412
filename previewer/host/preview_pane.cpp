/*
 * Plays the file browser's part for one preview: it loads the library, creates the handler through
 * its class factory, gives it the file, a window, a size and a background, and runs the GTK loop
 * until the pane is closed. The Pane on the stack of run_preview_pane is shared with the GTK
 * callbacks, which pass new sizes on or end the preview through close_pane. The order matters at
 * the end as well: the handler is released before the library is asked whether it can be unloaded,
 * and the library is closed last.
 */
#include "host/preview_pane.hpp"

#include <dlfcn.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "com/exports.hpp"
#include "com/preview_interfaces.hpp"
#include "core/startup_timings.hpp"

namespace pm::previewhost {

using namespace pm::com;

namespace {

// Owns the loaded library for as long as the handler's code may run. It cannot be copied, since a
// second owner would close the same handle again.
class Library {
 public:
  explicit Library(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  void* handle() const { return handle_; }
  template <typename Fn>
  Fn symbol(const char* name) const {
    return reinterpret_cast<Fn>(::dlsym(handle_, name));
  }

 private:
  void* handle_;
};

// The theme's window background, as the file browser passes its own.
COLORREF theme_background(GtkWidget* window) {
  GdkRGBA bg{1, 1, 1, 1};
  GtkStyleContext* style = gtk_widget_get_style_context(window);
  if (!gtk_style_context_lookup_color(style, "theme_bg_color", &bg)) return RGB(255, 255, 255);
  // Clamps before scaling, so a value outside 0 to 1 cannot wrap around in a byte. For example,
  // 0.5 becomes 127.5 and rounds to 128.
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return RGB(byte(bg.red), byte(bg.green), byte(bg.blue));
}

// Holds the one reference to the handler, from its creation until close_pane gives it back. The
// callbacks get a pointer to this struct, so it has to outlive the main loop.
struct Pane {
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  IPreviewHandler* handler = nullptr;
  RECT rect{};
  bool closed = false;
};

// Unload and release once, whichever way the pane ends.
void close_pane(Pane& pane) {
  if (pane.closed) return;
  // Set before Unload, so that a second close arriving meanwhile returns at once and cannot
  // release the handler twice.
  pane.closed = true;
  pane.handler->Unload();
  pane.handler->Release();
  pane.handler = nullptr;
  gtk_main_quit();
}

// The file browser tells its preview every new size of the pane.
void on_resized(GtkWidget*, GdkRectangle* area, gpointer data) {
  auto* pane = static_cast<Pane*>(data);
  const RECT next{0, 0, area->width, area->height};
  // The handler is null once the pane has closed, and GTK may allocate the same size repeatedly;
  // both cases end here.
  if (pane->handler == nullptr || next == pane->rect) return;
  pane->rect = next;
  pane->handler->SetRect(&pane->rect);
}

std::string hr_text(HRESULT hr) { return std::to_string(hr); }

}  // namespace

Result<std::int32_t> run_preview_pane(const HandlerLocation& location, const std::string& file_path) {
  // Declared before everything that uses its code, so it is destroyed last, on the early returns
  // too.
  Library library(location.library);
  if (library.handle() == nullptr) {
    return fail("Cannot load the preview library " + location.library + ": " + ::dlerror());
  }
  auto get_class_object = library.symbol<DllGetClassObjectFn>(kDllGetClassObject);
  auto can_unload_now = library.symbol<DllCanUnloadNowFn>(kDllCanUnloadNow);
  if (get_class_object == nullptr || can_unload_now == nullptr) {
    return fail("The preview library " + location.library + " is not a preview handler library.");
  }

  previewer::mark_startup("library loaded");
  IClassFactory* factory = nullptr;
  HRESULT hr = get_class_object(location.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || factory == nullptr) return fail("The preview library has no class factory (hr=" + hr_text(hr) + ").");
  Pane pane;
  hr = factory->CreateInstance(nullptr, IID_IPreviewHandler, reinterpret_cast<void**>(&pane.handler));
  // The factory is needed for this one object, and a reference kept to it could stop the library
  // from reporting that it can unload.
  factory->Release();
  if (FAILED(hr) || pane.handler == nullptr) return fail("The preview handler could not be created (hr=" + hr_text(hr) + ").");

  IInitializeWithFile* init = nullptr;
  IPreviewHandlerVisuals* visuals = nullptr;
  pane.handler->QueryInterface(IID_IInitializeWithFile, reinterpret_cast<void**>(&init));
  pane.handler->QueryInterface(IID_IPreviewHandlerVisuals, reinterpret_cast<void**>(&visuals));
  // The file comes before the window and the start. A handler without this interface is treated as
  // one that refuses the file.
  hr = init ? init->Initialize(file_path.c_str(), 0) : E_NOINTERFACE;
  if (init) init->Release();
  if (FAILED(hr)) {
    // Everything obtained so far is given back before the return closes the library.
    if (visuals) visuals->Release();
    pane.handler->Release();
    return fail("The preview handler refused " + file_path + " (hr=" + hr_text(hr) + ").");
  }

  gchar* base = g_path_get_basename(file_path.c_str());
  const std::string title = std::string(base) + " — parchlet-markdown preview";
  g_free(base);
  pane.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(pane.window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(pane.window), 900, 700);
  // A layout places the preview at the rectangle given, and never grows
  // the window to the preview's size.
  pane.area = gtk_layout_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(pane.window), pane.area);
  gtk_widget_show_all(pane.window);
  previewer::mark_startup("window shown");

  GtkAllocation room;
  // Read after the window is shown, so that GTK has had the chance to allocate the area a size.
  // Later sizes arrive through on_resized.
  gtk_widget_get_allocation(pane.area, &room);
  pane.rect = RECT{0, 0, room.width, room.height};
  g_signal_connect(pane.area, "size-allocate", G_CALLBACK(on_resized), &pane);
  g_signal_connect(pane.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     close_pane(*static_cast<Pane*>(data));
                     // FALSE lets GTK go on to destroy the window itself.
                     return FALSE;
                   }),
                   &pane);
  for (int signal : {SIGINT, SIGTERM}) {
    // GLib runs this callback from the main loop and not inside the signal handler, so it may call
    // GTK and the preview handler.
    g_unix_signal_add(signal, +[](gpointer data) -> gboolean {
      auto* p = static_cast<Pane*>(data);
      close_pane(*p);
      // No default action follows a signal, so the window has to be destroyed here, after the
      // handler has let go of it.
      gtk_widget_destroy(p->window);
      return G_SOURCE_REMOVE;
    }, &pane);
  }

  pane.handler->SetWindow(pane.area, &pane.rect);
  pane.handler->SetRect(&pane.rect);
  if (visuals) {
    // Set before DoPreview, so the handler knows the theme before it starts its page.
    visuals->SetBackgroundColor(theme_background(pane.window));
    visuals->Release();
  }
  hr = pane.handler->DoPreview();
  previewer::mark_startup("DoPreview returned");
  // A failed start is reported, but the pane stays open until the user closes it.
  if (FAILED(hr)) g_printerr("parchlet-markdown-preview-host: the preview did not start (hr=%d)\n", hr);

  gtk_main();
  // By now close_pane has released the handler. The answer is taken while the library is still
  // loaded; S_OK means that nothing of it is in use any more.
  return can_unload_now();
}

}  // namespace pm::previewhost
