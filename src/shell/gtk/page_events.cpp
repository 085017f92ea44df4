#include "shell/gtk/page_events.hpp"

#include <string>

namespace durnavel::gtk {

namespace {

// The page's bridge posts to this handler; the command channel has its own.
constexpr const char* kEventsHandler = "durnavelEvents";

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& batch) {
  JSCValue* result = jsc_value_new_string(context, batch.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
}

}  // namespace

PageEvents::PageEvents(std::function<bool()> from_own_page) : from_own_page_(std::move(from_own_page)) {}

PageEvents::~PageEvents() {
  if (held_reply_) webkit_script_message_reply_unref(held_reply_);
  if (held_context_) g_object_unref(held_context_);
}

void PageEvents::attach(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kEventsHandler, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kEventsHandler).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     static_cast<PageEvents*>(self)->on_request(value, reply);
                     return TRUE;
                   }),
                   this);
}

void PageEvents::answer_held(const std::optional<shell::PageEventQueue::Answer>& batch) {
  if (!batch || !held_reply_) return;
  answer(held_reply_, held_context_, batch->batch);
  webkit_script_message_reply_unref(held_reply_);
  g_object_unref(held_context_);
  held_reply_ = nullptr;
  held_context_ = nullptr;
}

void PageEvents::on_request(JSCValue* value, WebKitScriptMessageReply* reply) {
  if (!from_own_page_()) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return;
  }
  const auto outcome = queue_.request();
  answer_held(outcome.previous);
  if (outcome.now) {
    answer(reply, jsc_value_get_context(value), outcome.now->batch);
    return;
  }
  held_reply_ = webkit_script_message_reply_ref(reply);
  held_context_ = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
}

void PageEvents::emit(std::string_view event, const shell::Json& payload) {
  answer_held(queue_.push(shell::page_event_record(event, payload)));
}

void PageEvents::page_reloaded() { answer_held(queue_.reset()); }

}  // namespace durnavel::gtk
