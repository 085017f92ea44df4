#include "browse/planned_move.hpp"

#include <fmt/format.h>

#include "base/failure.hpp"
#include "base/json_found.hpp"

namespace durnavel::browse {

using nlohmann::json;

namespace {

std::string text_field(const json& value) {
  if (!value.is_string()) throw Failure(invalid_type(value, "a string"));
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
    throw Failure(invalid_type(value, "struct MovePlan"));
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
