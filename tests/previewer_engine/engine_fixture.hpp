#pragma once
// The built preview library driven in a real GTK window with the real
// engine (under Xvfb): helpers to wait for the engine and to read the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace pm::testing {

// Runs the main loop until `done` answers true or the deadline passes.
inline bool pump_until(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// The web view the library put into `parent`, once it is there.
inline WebKitWebView* find_web_view(GtkWidget* parent) {
  WebKitWebView* found = nullptr;
  pump_until([&] {
    GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
    for (GList* c = children; c; c = c->next) {
      if (WEBKIT_IS_WEB_VIEW(c->data)) found = WEBKIT_WEB_VIEW(c->data);
    }
    g_list_free(children);
    return found != nullptr;
  });
  return found;
}

// The value of a script expression as JSON text, or nothing on an error.
inline std::optional<std::string> evaluate_json(WebKitWebView* view, const std::string& expression) {
  struct Outcome {
    bool done = false;
    std::optional<std::string> json;
  } outcome;
  const std::string script = "JSON.stringify(" + expression + ")";
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr) {
          if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            out->json = text;
            g_free(text);
          }
          g_object_unref(value);
        }
        out->done = true;
      },
      &outcome);
  pump_until([&] { return outcome.done; });
  return outcome.json;
}

// Waits until the expression's JSON is `want`.
inline bool wait_for_json(WebKitWebView* view, const std::string& expression, const std::string& want) {
  return pump_until([&] { return evaluate_json(view, expression) == want; });
}

inline std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace pm::testing
