#include "webview/startup_probe.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "core/startup_timings.hpp"

namespace pm::webview {

namespace {

using previewer::markStartup;
using previewer::markStartupAt;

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

void logPageTimings(const std::string& json) {
  const auto page = nlohmann::json::parse(json, nullptr, false);
  if (page.is_discarded() || !page.contains("origin")) return;
  const double origin = page["origin"].get<double>();
  markStartupAt(origin, "page: navigation starts (timeOrigin)");
  for (const auto& e : page["entries"]) {
    const std::string type = e.value("type", "");
    const std::string name = e.value("name", "");
    const double start = e.value("start", 0.0);
    const double end = e["end"].is_number() ? e["end"].get<double>() : start;
    if (type == "navigation") {
      markStartupAt(origin + end, "page: document received");
      if (e["interactive"].is_number()) markStartupAt(origin + e["interactive"].get<double>(), "page: DOM interactive");
      if (e["loaded"].is_number()) markStartupAt(origin + e["loaded"].get<double>(), "page: DOMContentLoaded done");
    } else if (type == "resource") {
      const std::string file = name.substr(name.rfind('/') + 1);
      markStartupAt(origin + start, "page: fetch " + file);
      markStartupAt(origin + end, "page: fetched " + file);
    } else {
      markStartupAt(origin + start, "page: " + type + " " + name);
    }
  }
}

void onPageTimings(GObject* source, GAsyncResult* result, gpointer) {
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (value == nullptr) return;
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    logPageTimings(text);
    g_free(text);
  }
  g_object_unref(value);
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      markStartup("web view: load started");
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:
      markStartup("web view: load committed");
      break;
    case WEBKIT_LOAD_FINISHED:
      markStartup("web view: load finished");
      g_timeout_add_full(G_PRIORITY_DEFAULT, kPageSettlesMs, +[](gpointer data) -> gboolean {
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data), kPageTimings, -1, nullptr, nullptr, nullptr,
                                            onPageTimings, nullptr);
        return G_SOURCE_REMOVE;
      }, g_object_ref(view), g_object_unref);
      break;
  }
}

gboolean onDrawn(GtkWidget*, cairo_t*, gpointer data) {
  int& frames = *static_cast<int*>(data);
  if (frames < kFramesLogged) markStartup("web view: frame " + std::to_string(++frames) + " drawn");
  return FALSE;
}

}  // namespace

void probeStartup(WebKitWebView* view) {
  if (!previewer::startupTimingsOn()) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect_data(view, "draw", G_CALLBACK(onDrawn), new int(0),
                        +[](gpointer data, GClosure*) { delete static_cast<int*>(data); }, G_CONNECT_AFTER);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                                                  gpointer) { markStartup("web process ended"); }),
                   nullptr);
}

}  // namespace pm::webview
