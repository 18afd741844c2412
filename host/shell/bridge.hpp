#pragma once
// The page side talks to the host through one script message handler with
// replies; the host talks back by running the page bridge's dispatcher.
#include <webkit2/webkit2.h>

#include <string>

namespace shell {

class App;
class Window;

inline constexpr const char* kBridgeHandlerName = "pm";

// The document-start script that defines window.__PM_HOST__.
const char* page_bridge_script();

// Adds the page bridge and the window's own initialization script to a new
// window's content manager and routes its messages to the application.
// The window must disconnect itself from the manager before it goes.
void install_bridge(Window* window, WebKitUserContentManager* manager, const std::string& init_script);

// JavaScript that hands a host event to every listener in one page.
std::string event_dispatch_script(const std::string& event, const std::string& payload_json);

}  // namespace shell
