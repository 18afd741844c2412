#pragma once
// The page side talks to the host through one script message handler with
// replies; the host talks back by running the page bridge's dispatcher.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>

namespace shell {

class App;
class Window;

inline constexpr const char* kBridgeHandlerName = "pm";

// The shell's answer to a message it cannot read as a call.
inline constexpr const char* kMalformedMessageText = "malformed bridge message";

// The deepest nesting of arrays and objects a message may have. The deepest
// real one, a dialog's file filters, has four levels; the JSON parser, copy
// and destructor recurse once per level, so a page could otherwise exhaust a
// thread's stack with a few hundred kilobytes of brackets. 256 leaves
// generous room above any real argument and keeps that recursion shallow on
// every thread.
inline constexpr std::size_t kMaxMessageNesting = 256;

// The document-start script that defines window.__PM_HOST__.
const char* page_bridge_script();

// Adds the page bridge and the window's own initialization script to a new
// window's content manager and routes its messages to the application.
// The window must disconnect itself from the manager before it goes.
void install_bridge(Window* window, WebKitUserContentManager* manager, const std::string& init_script);

// JavaScript that hands a host event to every listener in one page.
std::string event_dispatch_script(const std::string& event, const std::string& payload_json);

// JavaScript that releases a mouse button the engine does not deliver itself
// (`dom_button` in the DOM's numbering: 3 back, 4 forward) at a point of the
// page's viewport, in CSS pixels.
std::string button_release_script(int dom_button, double x, double y);

}  // namespace shell
