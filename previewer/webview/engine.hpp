#pragma once
// The web view layer's objects on WebKitGTK, shared by the environment and
// the controller.
#include <webkit2/webkit2.h>

#include <memory>

#include "webview/virtual_hosts.hpp"
#include "webview/webview.hpp"

namespace pm::webview {

// The key under which a WebKitWebView carries its VirtualHosts table, read by
// the scheme handler of its context.
inline constexpr const char* kVirtualHostsKey = "pm-virtual-hosts";

class EnvironmentImpl;

// Remembers the view a WebDriver session drives, and forgets it (when it is
// still that one) as it closes.
void note_automation_view(const std::shared_ptr<EnvironmentImpl>& env, WebKitWebView* view);
void forget_automation_view(const std::shared_ptr<EnvironmentImpl>& env, WebKitWebView* view);

// The page side of the host channel (page_channel.js).
const char* page_channel_script();

// Builds the widget inside `parent` and the controller around it.
std::shared_ptr<Controller> make_controller(std::shared_ptr<EnvironmentImpl> env, WebKitWebContext* context,
                                           com::HWND parent, bool automation);

}  // namespace pm::webview
