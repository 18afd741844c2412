#include "webview/ui_thread.hpp"

#include <glib.h>

namespace pm::webview {

void post_to_ui_thread(std::function<void()> work) {
  auto* held = new std::function<void()>(std::move(work));
  // Never run at once, not even when called on the main thread: the caller
  // expects its call to return before the completion runs.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace pm::webview
