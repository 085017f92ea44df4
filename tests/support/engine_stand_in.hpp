#pragma once
// A stand-in for the engine's non-restarting GET: fixed replies by path and query, failures where the
// test asks for them, and a record of every request in order.
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "syncthing/engine_read.hpp"

namespace durnavel::test {

class EngineStandIn {
 public:
  // An exact path and query answered with `reply`.
  void reply(const std::string& path_and_query, nlohmann::json reply) {
    replies_[path_and_query] = std::move(reply);
  }
  // Any request not set up fails with this text, as an engine that is not running.
  std::string unanswered_text = "syncthing unreachable: not started";

  syncthing::EngineGet get() {
    return [this](const std::string& path_and_query) { return answer(path_and_query); };
  }

  // The same replies as their text.
  syncthing::EngineGetText get_text() {
    return [this](const std::string& path_and_query) { return answer_text(path_and_query); };
  }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  Task<nlohmann::json> answer(std::string path_and_query) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(path_and_query);
    }
    auto found = replies_.find(path_and_query);
    if (found == replies_.end()) throw Failure(unanswered_text, FailureKind::EngineUnreachable);
    co_return found->second;
  }

  Task<std::string> answer_text(std::string path_and_query) {
    co_return (co_await answer(std::move(path_and_query))).dump();
  }

  std::map<std::string, nlohmann::json> replies_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace durnavel::test
