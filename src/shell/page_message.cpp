#include "shell/page_message.hpp"

namespace durnavel::shell {

int nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

std::variant<PageMessage, std::string> decode_page_message(std::string_view text) {
  if (nesting_depth(text) > kMaxMessageDepth) return std::string("malformed command: nested too deeply");
  auto message = nlohmann::ordered_json::parse(text, nullptr, false);
  if (message.is_discarded()) return std::string("malformed command: not JSON");
  if (!message.is_object()) return std::string("malformed command: not an object");
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return std::string("malformed command: no cmd");
  PageMessage decoded{cmd->get<std::string>(), nlohmann::ordered_json::object()};
  if (const auto args = message.find("args"); args != message.end()) decoded.args = std::move(*args);
  return decoded;
}

}  // namespace durnavel::shell
