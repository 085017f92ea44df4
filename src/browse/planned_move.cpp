#include "browse/planned_move.hpp"

#include <fmt/format.h>

#include "lib/failure.hpp"

namespace durnavel::browse {

using nlohmann::json;

namespace {

// What was found, in the JSON reader's words.
std::string unexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", value.get<double>());
    case json::value_t::string:
      return "string " + json(value.get<std::string>()).dump();
    case json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string text_field(const json& value) {
  if (!value.is_string())
    throw Failure(fmt::format("invalid type: {}, expected a string", unexpected(value)));
  return value.get<std::string>();
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const PlannedMove& move) {
  out = nlohmann::ordered_json::object();
  out["from"] = move.from;
  out["to"] = move.to;
}

PlannedMove planned_move_from_json(const json& value) {
  if (value.is_array()) {
    const std::size_t length = value.size();
    if (length > 2) throw Failure(fmt::format("invalid length {}, expected fewer elements in array", length));
    PlannedMove move;
    if (length >= 1) move.from = text_field(value[0]);
    if (length >= 2) move.to = text_field(value[1]);
    if (length < 2) {
      throw Failure(fmt::format("invalid length {}, expected struct MovePlan with 2 elements", length));
    }
    return move;
  }
  if (!value.is_object()) {
    throw Failure(fmt::format("invalid type: {}, expected struct MovePlan", unexpected(value)));
  }
  const auto from = value.find("from");
  const auto to = value.find("to");
  PlannedMove move;
  if (from != value.end()) move.from = text_field(*from);
  if (to != value.end()) move.to = text_field(*to);
  if (from == value.end()) throw Failure("missing field `from`");
  if (to == value.end()) throw Failure("missing field `to`");
  return move;
}

}  // namespace durnavel::browse
