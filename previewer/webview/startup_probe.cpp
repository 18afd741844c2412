/*
 * Logs how a web view starts up, from outside and from inside the page. Signal handlers mark the
 * load steps and the first frames as they happen. When a load finishes, a timer waits for the page
 * to settle, then a script collects the page's own timings as JSON, and these are placed on the
 * same log by absolute time. All callbacks use the GTK main loop, so the log gets the page's
 * entries well after the moments they describe.
 */
#include "webview/startup_probe.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "core/startup_timings.hpp"

namespace pm::webview {

namespace {

using previewer::mark_startup;
using previewer::mark_startup_at;

// Frames drawn after this many are not start-up any more.
constexpr int kFramesLogged = 6;
// Long enough for the page's first render on a busy machine.
constexpr guint kPageSettlesMs = 1500;

// The page's timings as one JSON text: times relative to timeOrigin, which
// is in milliseconds since the epoch.
constexpr char kPageTimings[] = R"JS(JSON.stringify({
  origin: performance.timeOrigin,
  entries: performance.getEntries().map((e) => ({ type: e.entryType, name: e.name, start: e.startTime,
    end: e.responseEnd ?? e.startTime + e.duration, size: e.transferSize ?? e.encodedBodySize ?? 0,
    interactive: e.domInteractive, loaded: e.domContentLoadedEventEnd }))
}))JS";

void log_page_timings(const std::string& json) {
  // Parsing with exceptions off gives a discarded value for bad text, which the next line turns
  // into no output.
  const auto page = nlohmann::json::parse(json, nullptr, false);
  if (page.is_discarded() || !page.contains("origin")) return;
  const double origin = page["origin"].get<double>();
  mark_startup_at(origin, "page: navigation starts (timeOrigin)");
  for (const auto& e : page["entries"]) {
    // Entry times count from origin: with origin 1000000 and start 250.5, the mark is placed at
    // 1000250.5.
    const std::string type = e.value("type", "");
    const std::string name = e.value("name", "");
    const double start = e.value("start", 0.0);
    const double end = e["end"].is_number() ? e["end"].get<double>() : start;
    if (type == "navigation") {
      mark_startup_at(origin + end, "page: document received");
      if (e["interactive"].is_number()) {
        mark_startup_at(origin + e["interactive"].get<double>(), "page: DOM interactive");
      }
      if (e["loaded"].is_number()) mark_startup_at(origin + e["loaded"].get<double>(), "page: DOMContentLoaded done");
    } else if (type == "resource") {
      // Keeps what follows the last slash: "js/app.js" gives "app.js". Without a slash, rfind
      // gives npos, which wraps to 0 when 1 is added, so the whole name stays.
      const std::string file = name.substr(name.rfind('/') + 1);
      mark_startup_at(origin + start, "page: fetch " + file);
      mark_startup_at(origin + end, "page: fetched " + file);
    } else {
      mark_startup_at(origin + start, "page: " + type + " " + name);
    }
  }
}

void on_page_timings(GObject* source, GAsyncResult* result, gpointer) {
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  // The script failed or its page went away; the probe then leaves the page's timings out.
  if (value == nullptr) return;
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    log_page_timings(text);
    g_free(text);
  }
  g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      mark_startup("web view: load started");
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:
      mark_startup("web view: load committed");
      break;
    case WEBKIT_LOAD_FINISHED:
      mark_startup("web view: load finished");
      // The timer holds its own reference to the view, released by g_object_unref when the timer
      // ends, so the pointer stays valid if the view is closed during the wait. Each finished load
      // starts its own timer.
      g_timeout_add_full(G_PRIORITY_DEFAULT, kPageSettlesMs, +[](gpointer data) -> gboolean {
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data), kPageTimings, -1, nullptr, nullptr, nullptr,
                                            on_page_timings, nullptr);
        return G_SOURCE_REMOVE;
      }, g_object_ref(view), g_object_unref);
      break;
  }
}

gboolean on_drawn(GtkWidget*, cairo_t*, gpointer data) {
  int& frames = *static_cast<int*>(data);
  // The count rises before it is printed, so the marks run from frame 1 to frame 6; later frames
  // cost only the comparison.
  if (frames < kFramesLogged) mark_startup("web view: frame " + std::to_string(++frames) + " drawn");
  // FALSE lets the drawing go on as usual.
  return FALSE;
}

}  // namespace

void probe_startup(WebKitWebView* view) {
  // With the probe off no handler is connected, so the view runs without any of this.
  if (!previewer::startup_timings_on()) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // Each view has its own frame counter on the heap, freed by the closure's notify when the
  // handler is removed. Connecting after makes the mark follow the view's own draw handler.
  g_signal_connect_data(view, "draw", G_CALLBACK(on_drawn), new int(0),
                        +[](gpointer data, GClosure*) { delete static_cast<int*>(data); }, G_CONNECT_AFTER);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                                                  gpointer) { mark_startup("web process ended"); }),
                   nullptr);
}

}  // namespace pm::webview
