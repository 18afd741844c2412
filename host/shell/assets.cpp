/*
 * Answers page requests from resources compiled into the program. The registered callback maps the
 * URI path to a resource path, then replies with its bytes, a media type derived from the path and
 * the configured content security policy.
 */
#include "assets.hpp"

#include "base/media_type.hpp"
#include "config.hpp"
#include "webkit/scheme.hpp"

namespace shell {

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* config = static_cast<const AppConfig*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  // The root becomes the start page, so "/" is looked up as "/pm/web/index.html".
  if (path.empty() || path == "/") path = "/index.html";

  GError* error = nullptr;
  GBytes* bytes = g_resources_lookup_data((kAssetResourcePrefix + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (!bytes) {
    g_clear_error(&error);
    pm::scheme::refuse(request, G_IO_ERROR_NOT_FOUND, "not found: " + path);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  pm::scheme::respond(request, stream, g_bytes_get_size(bytes), pm::media_type_for(path),
                      {{"Content-Security-Policy", config->content_security_policy.c_str()}});
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AppConfig& config) {
  // The callback keeps a pointer to the config, which must therefore outlive the context's
  // requests.
  pm::scheme::register_scheme(context, config.scheme.c_str(), on_request, const_cast<AppConfig*>(&config));
}

}  // namespace shell
