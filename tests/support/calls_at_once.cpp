#include "support/calls_at_once.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "dispatch/dispatcher.hpp"

namespace durnavel::test {

std::vector<CallAnswer> calls_at_once(App& app, const CommandTable& table, const std::string& name,
                                      const std::vector<nlohmann::ordered_json>& args) {
  std::vector<std::future<CallAnswer>> pending;
  for (const auto& arg : args) {
    auto answer = std::make_shared<std::promise<CallAnswer>>();
    const shell::CommandCall call(name, arg, [answer](bool ok, const nlohmann::ordered_json& value) {
      answer->set_value({ok, value});
    });
    // A call not dispatched is never answered: it is not waited for.
    pending.push_back(dispatch(app, table, call) ? answer->get_future() : std::future<CallAnswer>{});
  }
  std::vector<CallAnswer> answers;
  for (auto& future : pending) {
    if (!future.valid() || future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << name << " was not dispatched or gave no answer";
      answers.push_back({});
      continue;
    }
    answers.push_back(future.get());
  }
  return answers;
}

}  // namespace durnavel::test
