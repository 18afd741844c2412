/*
 * Registers a custom URI scheme with a WebKit context and finishes its requests, with a streamed
 * body and headers or with an error. Each request is to be finished once, by one of the two.
 */
#include "webkit/scheme.hpp"

#include <libsoup/soup.h>

namespace pm::scheme {

void register_scheme(WebKitWebContext* context, const char* scheme, WebKitURISchemeRequestCallback handler,
                     gpointer data) {
  // No destroy function is given, so WebKit never frees `data`; it must stay valid for as long as
  // requests can arrive.
  webkit_web_context_register_uri_scheme(context, scheme, handler, data, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  // Module scripts are fetched in CORS mode.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

void respond(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, const std::string& media_type,
             std::initializer_list<std::pair<const char*, const char*>> headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  // Setting headers drops the type given by set_content_type, so the type
  // travels in the headers as well.
  SoupMessageHeaders* all = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(all, "Content-Type", media_type.c_str());
  soup_message_headers_append(all, "X-Content-Type-Options", "nosniff");
  // Headers are appended, not replaced, so a Content-Type passed here would stand beside the one
  // above.
  for (const auto& [name, value] : headers) {
    if (value != nullptr) soup_message_headers_append(all, name, value);
  }
  webkit_uri_scheme_response_set_content_type(response, media_type.c_str());
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response, all);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  // WebKit copies the error, so ours is freed afterwards.
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace pm::scheme
