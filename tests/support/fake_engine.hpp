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

#include "monitor/engine_access.hpp"

namespace durnavel::test {

class FakeEngine {
 public:
  // Starts as this device "ME" with one folder "companies" at "/srv/companies" shared with "PEER",
  // connected, nothing pending, no errors.
  FakeEngine();

  void answer(const std::string& path, nlohmann::json value);
  void fail(const std::string& path, std::string text);
  void forget(const std::string& path);  // no answer: "syncthing returned 404 Not Found"
  // Every request fails with this text (nullopt: answer again).
  void set_down(std::optional<std::string> text);
  nlohmann::json& folder();  // the first folder of /rest/config/folders

  // "GET /rest/…" and "PATCH /rest/… {json}", in the order received.
  std::vector<std::string> requests() const;
  bool requested(const std::string& path) const;  // any method
  void clear_requests();

  // The two entries the monitor uses; they refer to this object, which must outlive them.
  monitor::EngineAccess access();

  static constexpr const char* kNotStarted = "syncthing unreachable: not started";

 private:
  nlohmann::json respond(const std::string& method, const std::string& path,
                         const std::optional<nlohmann::json>& body);

  mutable std::mutex mutex_;
  std::map<std::string, nlohmann::json> answers_;
  std::map<std::string, std::string> failures_;
  std::optional<std::string> down_;
  std::vector<std::string> requests_;
  std::uint64_t config_version_ = 0;
};

}  // namespace durnavel::test
