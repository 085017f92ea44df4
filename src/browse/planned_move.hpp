#pragma once
// One planned move of a file inside the companies folder: both sides folder-relative keys.
#include <string>

namespace durnavel::browse {

struct PlannedMove {
  std::string from;
  std::string to;
  bool operator==(const PlannedMove&) const = default;
};

}  // namespace durnavel::browse
