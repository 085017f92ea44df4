#pragma once
// The page's HTTP client: fetch prepares a request (checked against the scope; `timeoutMs` may shorten
// the time limit for it, never lengthen it) and names it by a number;
// fetch_send hands it to the one transfer thread and answers the response's head; fetch_read_body
// answers the body (base64); fetch_cancel and fetch_cancel_body drop a request or a body. fetch_whole
// does all three in one crossing of the channel: checked as fetch, it answers the head with the body in
// it (what a poll wants: one message there and one back). Bodies travel base64-encoded in both directions.
#include <map>
#include <memory>
#include <mutex>

#include "shell/facility_router.hpp"
#include "shell/http_exchange.hpp"
#include "shell/http_transfers.hpp"

namespace durnavel::shell {

class HttpFacility {
 public:
  explicit HttpFacility(HttpLimits limits = {}) : limits_(std::move(limits)) {}

  // Adds the six commands to `router`.
  void register_commands(FacilityRouter& router);

 private:
  struct Pending {
    HttpRequest request;
    HttpLimits limits;
    ScopeEntries scope;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  };

  // The page's request decoded, checked and kept under a new number, for send to start.
  std::uint64_t prepare_request(const nlohmann::ordered_json& args, const ScopeEntries& scope);
  // How send answers: the head alone (the body kept for fetch_read_body), or the head with the body.
  enum class Answer { head, whole };
  void send(const CommandCall& call, std::uint64_t rid, Answer answer);
  nlohmann::ordered_json read_body(std::uint64_t rid);
  void cancel(std::uint64_t rid);
  void cancel_body(std::uint64_t rid);

  HttpLimits limits_;
  std::mutex mutex_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, Pending> pending_;
  std::map<std::uint64_t, std::string> bodies_;
  // Last, so that it ends first: requests still in flight are answered while the rest is whole.
  HttpTransfers transfers_;
};

}  // namespace durnavel::shell
