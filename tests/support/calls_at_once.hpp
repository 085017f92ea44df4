#pragma once
// Commands dispatched side by side, as the page makes its calls, with their answers awaited.
#include <string>
#include <utility>
#include <vector>

#include "dispatch/app.hpp"
#include "dispatch/command_table.hpp"
#include "shell/command_call.hpp"

namespace durnavel::test {

struct CallAnswer {
  bool ok = false;
  nlohmann::ordered_json value;
};

// Dispatches `name` once with each of `args`, every call before any answer is awaited; the answers in the
// same order. A call not dispatched or left unanswered for 60 s fails the test and answers not ok.
std::vector<CallAnswer> calls_at_once(App& app, const CommandTable& table, const std::string& name,
                                      const std::vector<nlohmann::ordered_json>& args);

}  // namespace durnavel::test
