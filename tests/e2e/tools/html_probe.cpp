// Opens one HTML file in a fresh WebKitGTK view, as a person would who opens
// an exported page in a browser, runs a probe in it and prints the probe's
// answer. For end-to-end tests; not part of the reader.
//
//   pm_html_probe FILE PROBE [PNG]
//
// PROBE is the body of an async function run in the page once it has
// loaded; what it returns is printed as JSON on the first line of output.
// The second line lists, as JSON, every load that was neither the file
// itself nor a data URL. With PNG, a picture of the whole page is saved.
// The view has no network: an ephemeral context whose proxy leads nowhere.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Probe {
  WebKitWebView* view = nullptr;
  std::string file_uri;
  std::string script;
  const char* png = nullptr;
  std::vector<std::string> foreign;
  int status = 1;
};

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

void finish(Probe* probe, int status) {
  probe->status = status;
  gtk_main_quit();
}

void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!surface) {
    std::fprintf(stderr, "snapshot failed: %s\n", error ? error->message : "?");
    g_clear_error(&error);
    return finish(probe, 1);
  }
  cairo_surface_write_to_png(surface, probe->png);
  cairo_surface_destroy(surface);
  finish(probe, 0);
}

void on_probed(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::fprintf(stderr, "probe failed: %s\n", error ? error->message : "?");
    g_clear_error(&error);
    return finish(probe, 1);
  }
  gchar* json = jsc_value_to_json(value, 0);
  std::printf("%s\n", json ? json : "null");
  g_free(json);
  g_object_unref(value);
  std::string list = "[";
  for (const std::string& uri : probe->foreign) list += (list.size() > 1 ? "," : "") + json_text(uri);
  std::printf("%s]\n", list.c_str());
  std::fflush(stdout);
  if (!probe->png) return finish(probe, 0);
  webkit_web_view_get_snapshot(probe->view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, on_snapshot, probe);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* probe = static_cast<Probe*>(data);
  webkit_web_view_call_async_javascript_function(view, probe->script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_probed, probe);
}

void on_resource(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  const std::string uri = webkit_web_resource_get_uri(resource);
  if (uri != probe->file_uri && uri.rfind("data:", 0) != 0) probe->foreign.push_back(uri);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE PROBE [PNG]\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  Probe probe;
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (!uri) return 2;
  probe.file_uri = uri;
  g_free(uri);
  probe.script = argv[2];
  probe.png = argc > 3 ? argv[3] : nullptr;

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitNetworkProxySettings* nowhere = webkit_network_proxy_settings_new("http://127.0.0.1:9", nullptr);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, nowhere);
  webkit_network_proxy_settings_free(nowhere);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  probe.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(probe.view));
  gtk_widget_show_all(window);
  g_signal_connect(probe.view, "load-changed", G_CALLBACK(on_load_changed), &probe);
  g_signal_connect(probe.view, "resource-load-started", G_CALLBACK(on_resource), &probe);
  g_timeout_add_seconds(
      60, +[](gpointer data) -> gboolean {
        std::fprintf(stderr, "the page did not answer in time\n");
        finish(static_cast<Probe*>(data), 1);
        return G_SOURCE_REMOVE;
      },
      &probe);
  webkit_web_view_load_uri(probe.view, probe.file_uri.c_str());
  gtk_main();
  gtk_widget_destroy(window);
  g_object_unref(context);
  return probe.status;
}
