#pragma once
// The table of names in the order both halves of the program list them, shared with the page's unit tests
// (ui/src/testing/nameOrder.json), so the native order and the page's cannot drift apart.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace durnavel::test {

inline std::vector<std::string> shared_name_order() {
  const auto table = nlohmann::json::parse(read_file(DURNAVEL_SOURCE_DIR "/ui/src/testing/nameOrder.json"));
  return table.at("order").get<std::vector<std::string>>();
}

}  // namespace durnavel::test
