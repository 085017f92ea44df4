#pragma once
// One planned move of a file inside the companies folder: both sides folder-relative keys.
#include <nlohmann/json.hpp>
#include <string>

namespace durnavel::browse {

struct PlannedMove {
  std::string from;
  std::string to;
  bool operator==(const PlannedMove&) const = default;
};

// {"from": ..., "to": ...}, in this order.
void to_json(nlohmann::ordered_json& out, const PlannedMove& move);

// Reads an object with text "from" and "to" (other keys ignored) or an array of exactly two texts, from
// first. Throws Failure with the JSON reader's description of the fault ("missing field `to`",
// "invalid type: integer `5`, expected a string", "invalid length 1, expected struct MovePlan with 2
// elements", …), for the page's "invalid args" text.
PlannedMove planned_move_from_json(const nlohmann::json& value);

}  // namespace durnavel::browse
