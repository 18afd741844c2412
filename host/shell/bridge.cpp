#include "bridge.hpp"

#include <atomic>
#include <memory>

#include "app.hpp"

extern const char* const pm_page_bridge_script;

namespace shell {

const char* page_bridge_script() { return pm_page_bridge_script; }

struct Reply::Target {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::atomic<bool> answered{false};

  Target(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~Target() {
    // A call nobody answered must not leave the page's promise pending forever.
    if (!answered.exchange(true)) webkit_script_message_reply_return_error_message(reply, "no answer");
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

namespace {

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
  Reply answer(std::make_shared<Reply::Target>(reply, jsc_value_get_context(value)));
  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  }
  window->app().handle_page_message(*window, text, std::move(answer));
  return TRUE;
}

}  // namespace

void Reply::ok(const json& value) const {
  answer_on_main(target_, value.dump(-1, ' ', false, json::error_handler_t::replace), {});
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

}  // namespace shell
