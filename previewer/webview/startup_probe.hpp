#pragma once
// The web view's part of the start-up probe (startup_timings.hpp): its load
// steps, its first frames drawn, and the page's own timings (navigation,
// resources, first contentful paint and the page's marks) read from the
// page once it has settled.
#include <webkit2/webkit2.h>

namespace pm::webview {

// Does nothing unless the probe is on.
void probe_startup(WebKitWebView* view);

}  // namespace pm::webview
