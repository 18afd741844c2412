#pragma once
// Runs a piece of work later on the GTK main thread, from its event loop:
// how completions reach their caller asynchronously, as the shell expects.
#include <functional>

namespace pm::webview {

void post_to_ui_thread(std::function<void()> work);

}  // namespace pm::webview
