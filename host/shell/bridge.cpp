#include "bridge.hpp"

#include <atomic>
#include <cassert>
#include <memory>
#include <thread>
#include <vector>

#include "app.hpp"
#include "base/json_depth.hpp"
#include "base/json_text.hpp"
#include "base/thread_bound.hpp"

extern const char* const pm_page_bridge_script;

namespace shell {

const char* page_bridge_script() { return pm_page_bridge_script; }

// The reply and its JavaScript context are the engine's and belong to the
// user-interface thread, the one that received the message: everything that
// touches them, their release included, happens there.
struct Reply::Target {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::atomic<bool> answered{false};
  const std::thread::id ui_thread = std::this_thread::get_id();

  Target(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~Target() {
    assert(std::this_thread::get_id() == ui_thread && "a bridge reply released off the user-interface thread");
    // A call nobody answered must not leave the page's promise pending forever.
    if (!answered.exchange(true)) webkit_script_message_reply_return_error_message(reply, "no answer");
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

namespace {

// Worker tasks hold replies too; the last of them may go on a worker.
std::shared_ptr<Reply::Target> new_target(WebKitScriptMessageReply* reply, JSCContext* context) {
  return pm::share_bound_to_this_thread(new Reply::Target(reply, context), &App::run_on_main);
}

// The JSCContext and reply belong to the user-interface thread.
void answer_on_main(const std::shared_ptr<Reply::Target>& target, std::optional<std::string> value,
                    std::string error) {
  if (target->answered.exchange(true)) return;
  App::run_on_main([target, value = std::move(value), error = std::move(error)] {
    if (value) {
      JSCValue* v = jsc_value_new_string(target->context, value->c_str());
      webkit_script_message_reply_return_value(target->reply, v);
      g_object_unref(v);
    } else {
      webkit_script_message_reply_return_error_message(target->reply, error.c_str());
    }
  });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Window*>(data);
  Reply answer(new_target(reply, jsc_value_get_context(value)));
  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  }
  // Refused before anything recursive touches it: nothing a page sends may
  // stop the process.
  if (pm::json_nests_deeper_than(text, kMaxMessageNesting)) {
    answer.fail(kMalformedMessageText);
    return TRUE;
  }
  window->app().handle_page_message(*window, text, std::move(answer));
  return TRUE;
}

}  // namespace

void Reply::ok(const json& value) const {
  answer_on_main(target_, pm::json_text(value), {});
}

void Reply::ok(json&& value) const {
  if (!value.is_binary()) return ok(static_cast<const json&>(value));
  if (target_->answered.exchange(true)) return;
  // The answer's own buffer, handed over: a tree of 100,000 notes is 17 MB.
  auto* bytes = new std::vector<std::uint8_t>(std::move(value.get_binary()));
  std::shared_ptr<GBytes> text(
      g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                 [](gpointer held) { delete static_cast<std::vector<std::uint8_t>*>(held); }, bytes),
      g_bytes_unref);
  App::run_on_main([target = target_, text] {
    JSCValue* v = jsc_value_new_string_from_bytes(target->context, text.get());
    webkit_script_message_reply_return_value(target->reply, v);
    g_object_unref(v);
  });
}

void Reply::fail(const std::string& text) const { answer_on_main(target_, std::nullopt, text); }

void install_bridge(Window* window, WebKitUserContentManager* manager, const std::string& init_script) {
  for (const std::string& source : {std::string(page_bridge_script()), init_script}) {
    if (source.empty()) continue;
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandlerName, nullptr);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
                   G_CALLBACK(on_message), window);
}

std::string event_dispatch_script(const std::string& event, const std::string& payload_json) {
  return "window.__PM_HOST__&&window.__PM_HOST__.__dispatch(" + json(event).dump() + "," + payload_json + ");";
}

std::string button_release_script(int dom_button, double x, double y) {
  return "window.__PM_HOST__&&window.__PM_HOST__.__buttonUp(" + json(dom_button).dump() + "," + json(x).dump() + "," +
         json(y).dump() + ");";
}

}  // namespace shell
