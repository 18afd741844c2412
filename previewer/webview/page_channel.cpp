/*
 * Gives the engine code the page script through one function.
 */
#include "webview/engine.hpp"

extern const char* const pm_page_channel_script;

namespace pm::webview {

const char* page_channel_script() { return pm_page_channel_script; }

}  // namespace pm::webview
