#include "shell/gtk/command_channel.hpp"

#include <exception>

#include "shell/gtk/ui_thread.hpp"
#include "shell/page_message.hpp"

namespace durnavel::gtk {

namespace {

constexpr const char* kMessageHandler = "durnavel";

}  // namespace

std::string reply_text(bool ok, const shell::Json& value) {
  try {
    return shell::answer_text(ok, value.dump(-1, ' ', false, shell::Json::error_handler_t::replace));
  } catch (const std::exception&) {
    return R"({"ok":false,"value":"the answer could not be sent to the page"})";
  }
}

CommandChannel::CommandChannel(std::function<bool()> from_own_page,
                               std::function<bool(shell::CommandCall&)> route)
    : from_own_page_(std::move(from_own_page)), route_(std::move(route)) {}

void CommandChannel::attach(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     static_cast<CommandChannel*>(self)->on_message(value, reply);
                     return TRUE;
                   }),
                   this);
}

void CommandChannel::on_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // Failures of the channel itself reach the page as plain failure texts, like a command's own.
  const auto answer_now = [reply, value](const std::string& failure) {
    JSCValue* result =
        jsc_value_new_string(jsc_value_get_context(value), reply_text(false, shell::Json(failure)).c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
  };
  if (!from_own_page_() || !jsc_value_is_string(value)) {
    answer_now("refused");
    return;
  }
  char* raw = jsc_value_to_string(value);
  auto decoded = shell::decode_page_message(raw);
  g_free(raw);
  if (auto* failure = std::get_if<std::string>(&decoded)) {
    answer_now(*failure);
    return;
  }
  auto& message = std::get<shell::PageMessage>(decoded);
  const std::string name = message.name;
  shell::Json payload = std::move(message.args);

  // The answer may come from any thread; it goes back to the page on the UI thread.
  webkit_script_message_reply_ref(reply);
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  const auto send = [reply, js](std::string text) {
    gtk::post_to_ui([reply, js, text = std::move(text)] {
      JSCValue* result = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      g_object_unref(js);
      webkit_script_message_reply_unref(reply);
    });
  };
  shell::CommandCall call(
      name, std::move(payload), [send](bool ok, const shell::Json& answer) { send(reply_text(ok, answer)); },
      [send](std::string value_json) { send(shell::answer_text(true, value_json)); },
      [send](const Failure& failure) { send(shell::failure_answer_text(failure)); });
  shell::route_or_refuse(route_, call);
}

}  // namespace durnavel::gtk
