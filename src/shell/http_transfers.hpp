#pragma once
// The page's HTTP requests, all on one transfer thread (libcurl's multi interface): however many requests
// are in flight, and however long an endpoint keeps them waiting, the program holds one thread for them,
// and a bounded number of connections. Connections are kept between requests, as a browser keeps them,
// so a poll of the office reuses the connection (and its TLS session) of the last one. A host has no
// connection limit of its own: requests held by a hung endpoint never make the next ones to that host
// wait for a connection, each opens a new one when none is free.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "base/failure.hpp"
#include "shell/http_exchange.hpp"

namespace durnavel::shell {

class HttpTransfers {
 public:
  // Connections in use at once, whatever their hosts: far beyond what the page asks at once, a guard for
  // the process's descriptors. Requests beyond it wait their turn, their time limit running.
  static constexpr long kConnectionsInAll = 32;
  // Idle connections kept for reuse.
  static constexpr long kConnectionsKept = 12;

  using Outcome = std::variant<HttpResponse, Failure>;
  // Called once per request, on the transfer thread.
  using Done = std::function<void(Outcome)>;

  HttpTransfers();
  // Ends every request still in flight as cancelled ("request cancelled") and joins the thread.
  ~HttpTransfers();
  HttpTransfers(const HttpTransfers&) = delete;
  HttpTransfers& operator=(const HttpTransfers&) = delete;

  void start(HttpExchange exchange, Done done);
  // Makes the thread look at its requests again: call it after setting a request's cancelled flag.
  void wake();

 private:
  struct Started {
    HttpExchange exchange;
    Done done;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<Started> incoming_;
  bool stopping_ = false;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  std::thread thread_;
};

}  // namespace durnavel::shell
