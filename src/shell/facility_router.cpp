#include "shell/facility_router.hpp"

namespace durnavel::shell {

std::string unknown_command_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool FacilityRouter::handle(const CommandCall& call, const Caller& caller) const {
  const std::string& key = call.name();
  if (!key.starts_with("plugin:")) return false;
  const auto scope = authority_.check(key, caller);
  if (!scope) {
    call.reject(refusal_text(key));
    return true;
  }
  const auto handler = handlers_.find(key);
  if (handler == handlers_.end()) {
    call.reject(unknown_command_text(key));
    return true;
  }
  try {
    handler->second(call, *scope);
  } catch (const std::exception& failure) {
    call.reject(failure.what());
  }
  return true;
}

const nlohmann::ordered_json& call_args(const CommandCall& call) {
  static const nlohmann::ordered_json empty = nlohmann::ordered_json::object();
  const auto* json = std::get_if<nlohmann::ordered_json>(&call.payload());
  return json && json->is_object() ? *json : empty;
}

}  // namespace durnavel::shell
