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

struct RawBytes {
  std::string bytes;
};

class CommandCall {
 public:
  using Payload = std::variant<nlohmann::ordered_json, RawBytes>;
  // ok = true: value is the result; ok = false: value is the failure (always a JSON string here).
  using Reply = std::function<void(bool ok, const nlohmann::ordered_json& value)>;

  CommandCall(std::string name, Payload payload, Reply reply)
      : name_(std::move(name)),
        payload_(std::make_shared<Payload>(std::move(payload))),
        slot_(std::make_shared<Slot>(std::move(reply))) {}

  const std::string& name() const { return name_; }
  const Payload& payload() const { return *payload_; }

  void resolve(const nlohmann::ordered_json& value) const { slot_->answer(true, value); }
  void reject(const std::string& text) const { slot_->answer(false, nlohmann::ordered_json(text)); }
  bool answered() const { return slot_->done.load(); }

 private:
  struct Slot {
    explicit Slot(Reply r) : reply(std::move(r)) {}
    void answer(bool ok, const nlohmann::ordered_json& value) {
      if (done.exchange(true)) return;  // a second answer is dropped
      reply(ok, value);
    }
    Reply reply;
    std::atomic<bool> done{false};
  };

  std::string name_;
  std::shared_ptr<Payload> payload_;
  std::shared_ptr<Slot> slot_;
};

}  // namespace durnavel::shell
