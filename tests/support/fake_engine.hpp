#pragma once
// A stand-in for the sync engine's REST API: answers by path from a table, fails where told, and records
// every request. Its PATCH of /rest/config/folders/{id} changes that folder's `paused` as the engine would,
// and its GET of /rest/config/folders/{id} answers that folder of the list. Its configuration version moves
// on with every write and with every change of an answer.
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "monitor/engine_access.hpp"

namespace durnavel::test {

class FakeEngine {
 public:
  // Starts as this device "ME" with one folder "companies" at "/srv/companies" shared with "PEER",
  // connected, nothing pending, no errors.
  FakeEngine();

  void answer(const std::string& path, nlohmann::json value);
  void fail(const std::string& path, Failure failure);
  void fail(const std::string& path, std::string text) { fail(path, Failure(text)); }
  void forget(const std::string& path);  // no answer: "syncthing returned 404 Not Found", NotFound
  // Every request fails with this failure (nullopt: answer again).
  void set_down(std::optional<Failure> failure);
  nlohmann::json& folder();  // the first folder of /rest/config/folders

  // "GET /rest/…" and "PATCH /rest/… {json}", in the order received.
  std::vector<std::string> requests() const;
  bool requested(const std::string& path) const;  // any method
  void clear_requests();

  // The two entries the monitor uses; they refer to this object, which must outlive them.
  monitor::EngineAccess access();

  static constexpr const char* kNotStarted = "syncthing unreachable: not started";
  // The engine client's failure while no engine runs: kNotStarted, EngineUnreachable.
  static Failure not_started() { return Failure(kNotStarted, FailureKind::EngineUnreachable); }

 private:
  nlohmann::json respond(const std::string& method, const std::string& path,
                         const std::optional<nlohmann::json>& body);

  mutable std::mutex mutex_;
  std::map<std::string, nlohmann::json> answers_;
  std::map<std::string, Failure> failures_;
  std::optional<Failure> down_;
  std::vector<std::string> requests_;
  std::uint64_t config_version_ = 0;
};

}  // namespace durnavel::test
