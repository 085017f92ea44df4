#pragma once
// One call of a command by the page: a name, the arguments, and an answer slot that takes exactly one
// answer. Copies share the slot, so a call can move into a task and still be answered once.
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "base/failure.hpp"

namespace durnavel::shell {

// The text of one answer as the page reads it: {"ok":true|false,"value":…}, `value_json` being the value's
// JSON text.
inline std::string answer_text(bool ok, std::string_view value_json) {
  std::string text;
  text.reserve(value_json.size() + 24);
  text += ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
  text += value_json;
  text += '}';
  return text;
}

// The text of a failure's answer: {"ok":false,"value":text} as ever, and "kind" and "item" beside the
// text when the failure has them, so that a reader that knows only the text reads it unchanged.
inline std::string failure_answer_text(const Failure& failure) {
  using Json = nlohmann::ordered_json;
  Json answer{{"ok", false}, {"value", failure.text()}};
  if (failure.kind() != FailureKind::Other) answer["kind"] = failure_kind_name(failure.kind());
  if (!failure.item().empty()) answer["item"] = failure.item();
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct RawBytes {
  std::string bytes;
};

class CommandCall {
 public:
  using Payload = std::variant<nlohmann::ordered_json, RawBytes>;
  // ok = true: value is the result; ok = false: value is the failure (always a JSON string here).
  using Reply = std::function<void(bool ok, const nlohmann::ordered_json& value)>;
  // Takes a result already written as JSON text (see resolve_text); a shell that passes text on to the
  // page gives one, so that a large result is never turned into values and back.
  using TextReply = std::function<void(std::string value_json)>;
  // Takes a failure whole, its kind and item with its text; without one, Reply gets the text alone.
  using FailureReply = std::function<void(const Failure& failure)>;
  // Takes the beginning of a result's JSON text as soon as it is made (see send_ahead).
  using AheadReply = std::function<void(std::string part)>;

  CommandCall(std::string name, Payload payload, Reply reply, TextReply text_reply = {},
              FailureReply failure_reply = {})
      : name_(std::move(name)),
        payload_(std::make_shared<Payload>(std::move(payload))),
        slot_(std::make_shared<Slot>(std::move(reply), std::move(text_reply), std::move(failure_reply))) {}

  const std::string& name() const { return name_; }
  const Payload& payload() const { return *payload_; }

  void resolve(const nlohmann::ordered_json& value) const { slot_->answer(true, value); }
  // Answers the result given as its JSON text (which must be valid JSON).
  void resolve_text(std::string value_json) const { slot_->answer_text(std::move(value_json)); }
  void reject(const std::string& text) const { reject(Failure(text)); }
  void reject(const Failure& failure) const { slot_->answer_failure(failure); }
  bool answered() const { return slot_->done.load(); }

  // A reader that can show a result's beginning before the rest takes it here; set before the call runs.
  void take_parts_ahead(AheadReply ahead) const { slot_->ahead_reply = std::move(ahead); }
  // Sends `part`, the beginning of the result's JSON text, ahead of the rest: a reader that takes parts
  // ahead gets it now and with resolve_text only the remainder; any other gets the parts and the
  // remainder joined, as one answer. The same thread that answers the call sends its parts.
  void send_ahead(std::string part) const { slot_->send_ahead(std::move(part)); }

 private:
  struct Slot {
    Slot(Reply r, TextReply t, FailureReply f)
        : reply(std::move(r)), text_reply(std::move(t)), failure_reply(std::move(f)) {}
    void answer(bool ok, const nlohmann::ordered_json& value) {
      if (done.exchange(true)) return;  // a second answer is dropped
      reply(ok, value);
    }
    void send_ahead(std::string part) {
      if (done.load()) return;
      if (ahead_reply) {
        ahead_reply(std::move(part));
      } else {
        held += part;
      }
    }
    void answer_text(std::string value_json) {
      if (done.exchange(true)) return;
      if (!held.empty()) value_json = std::move(held) + value_json;
      if (text_reply) {
        text_reply(std::move(value_json));
      } else {
        reply(true, nlohmann::ordered_json::parse(value_json));
      }
    }
    void answer_failure(const Failure& failure) {
      if (done.exchange(true)) return;
      if (failure_reply) {
        failure_reply(failure);
      } else {
        reply(false, nlohmann::ordered_json(failure.text()));
      }
    }
    Reply reply;
    TextReply text_reply;
    FailureReply failure_reply;
    AheadReply ahead_reply;
    std::string held;  // parts sent ahead that no reader took yet
    std::atomic<bool> done{false};
  };

  std::string name_;
  std::shared_ptr<Payload> payload_;
  std::shared_ptr<Slot> slot_;
};

// Hands `call` to `route`; a call nothing takes, or a route that throws, is answered with the shell's text.
inline void route_or_refuse(const std::function<bool(CommandCall&)>& route, CommandCall& call) {
  bool taken = false;
  try {
    taken = route(call);
  } catch (const std::exception& e) {
    call.reject(e.what());
    return;
  }
  if (!taken) call.reject("Command " + call.name() + " not found");
}

}  // namespace durnavel::shell
