#pragma once
// A command message from the page, decoded: {"cmd": name, "args": {...}}. Pure. What cannot be decoded
// gives a failure text that the page receives like any other failure.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace durnavel::shell {

// Deeper nesting than this is refused before parsing: copying or walking it would exhaust the stack.
inline constexpr int kMaxMessageDepth = 256;

struct PageMessage {
  std::string name;
  nlohmann::ordered_json args;  // an empty object when the message has none
};

// The message, or the failure text: "malformed command: {}".
std::variant<PageMessage, std::string> decode_page_message(std::string_view text);

// The deepest nesting of arrays and objects in the JSON text `text` (strings skipped), without parsing.
int nesting_depth(std::string_view text);

}  // namespace durnavel::shell
