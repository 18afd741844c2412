#pragma once
// Serving a web view's pages through a custom URI scheme of ours, the one
// way the reader's embedded interface and the preview's folders reach their
// pages: the scheme's registration and the two ways a request is answered.
#include <webkit2/webkit2.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace pm::scheme {

// Every request for `scheme` on `context` goes to `handler` with `data`. Its
// pages count as secure and may fetch from it in CORS mode, as module
// scripts are fetched.
void register_scheme(WebKitWebContext* context, const char* scheme, WebKitURISchemeRequestCallback handler,
                     gpointer data);

// Answers with `length` bytes (-1 when unknown) of `body`, streamed by the
// engine, as `media_type` and never sniffed as anything else, with
// `headers` besides (one whose value is null is left out).
void respond(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, const std::string& media_type,
             std::initializer_list<std::pair<const char*, const char*>> headers = {});

// Fails the request with a GIO error of `code`.
void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message);

}  // namespace pm::scheme
