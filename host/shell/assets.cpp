/*
 * Answers page requests on the custom scheme from the registered GResource data, with the request
 * path alone selecting the entry. Once register_asset_scheme has set up a web context, WebKit
 * calls on_request for each request and passes it the AppConfig, which supplies the
 * Content-Security-Policy header.
 */
#include "assets.hpp"

#include <libsoup/soup.h>

#include "base/media_type.hpp"
#include "config.hpp"

namespace shell {

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* config = static_cast<const AppConfig*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";

  GError* error = nullptr;
  // A request for "/" has become "/index.html" by now, so its key is "/pm/web/index.html". A hit
  // returns a new reference, which the last line of the function releases.
  GBytes* bytes = g_resources_lookup_data((kAssetResourcePrefix + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (!bytes) {
    g_clear_error(&error);
    // The lookup's own error gives way to one that names the requested path. The finish call does
    // not take it over, so it is freed here.
    GError* missing = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, missing);
    g_error_free(missing);
    return;
  }
  const std::string type = pm::media_type_for(path);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  // Setting headers drops the type given by set_content_type, so the type
  // travels in the headers as well.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", config->content_security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AppConfig& config) {
  // Only the address of config is stored, without a destroy function, so the AppConfig must
  // outlive the requests on this context. The cast merely fits gpointer; on_request restores the
  // const.
  webkit_web_context_register_uri_scheme(context, config.scheme.c_str(), on_request, const_cast<AppConfig*>(&config),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config.scheme.c_str());
  // Module scripts are fetched in CORS mode.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.scheme.c_str());
}

}  // namespace shell
