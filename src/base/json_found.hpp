#pragma once
// What a JSON value is, in the words of the argument decoder's "invalid type: {found}, expected {wanted}".
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

namespace durnavel {

template <typename JsonValue>
std::string json_found(const JsonValue& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", value.template get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.dump());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case nlohmann::json::value_t::string:
      return "string " + value.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

template <typename JsonValue>
std::string invalid_type(const JsonValue& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_found(found), expected);
}

}  // namespace durnavel
