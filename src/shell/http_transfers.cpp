#include "shell/http_transfers.hpp"

#include <pthread.h>

#include <algorithm>
#include <map>

namespace durnavel::shell {

namespace {

// While transfers run, the thread looks at cancellations at least this often.
constexpr int kPollMs = 1000;

const Failure kCancelled("request cancelled");
const Failure kTimedOutFailure{std::string(kTimedOut)};

}  // namespace

HttpTransfers::HttpTransfers() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  share_ = curl_share_init();
  if (!multi_ || !share_) throw Failure("http client unavailable");
  curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, kConnectionsInAll);
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kConnectionsKept);
  // The multi handle keeps connections and names for its transfers; TLS sessions are kept per transfer
  // unless shared, and each hop is a transfer of its own. One thread uses the share: no locks.
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  thread_ = std::thread([this] { run(); });
}

HttpTransfers::~HttpTransfers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  curl_multi_cleanup(multi_);
  curl_share_cleanup(share_);
}

void HttpTransfers::start(HttpExchange exchange, Done done) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      incoming_.push_back({std::move(exchange), std::move(done)});
      done = nullptr;
    }
  }
  if (done) return done(kCancelled);
  wake();
}

void HttpTransfers::wake() {
  idle_.notify_one();
  curl_multi_wakeup(multi_);
}

void HttpTransfers::run() {
  pthread_setname_np(pthread_self(), "durnavel-http");
  std::map<CURL*, Started> active;
  const auto begin = [&](Started started) {
    try {
      CURL* hop = started.exchange.begin_hop();
      curl_easy_setopt(hop, CURLOPT_SHARE, share_);
      curl_multi_add_handle(multi_, hop);
      active.emplace(hop, std::move(started));
    } catch (const Failure& failure) {
      started.done(failure);
    }
  };
  const auto end = [&](std::map<CURL*, Started>::iterator at) {
    curl_multi_remove_handle(multi_, at->first);
    Started ended = std::move(at->second);
    active.erase(at);
    return ended;
  };

  for (;;) {
    std::vector<Started> incoming;
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      // Idle, the thread sleeps until a request comes: kept connections need no looking after.
      idle_.wait(lock, [&] { return stopping_ || !incoming_.empty() || !active.empty(); });
      incoming.swap(incoming_);
      stopping = stopping_;
    }
    if (stopping) {
      for (auto& started : incoming) started.done(kCancelled);
      while (!active.empty()) end(active.begin()).done(kCancelled);
      return;
    }
    for (auto& started : incoming) begin(std::move(started));
    auto now = std::chrono::steady_clock::now();
    for (auto at = active.begin(); at != active.end();) {
      const auto next = std::next(at);
      if (at->second.exchange.cancelled()) {
        end(at).done(kCancelled);
      } else if (at->second.exchange.deadline() <= now) {
        end(at).done(kTimedOutFailure);
      }
      at = next;
    }

    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const CURLcode result = message->data.result;
      const auto at = active.find(message->easy_handle);
      if (at == active.end()) continue;
      Started ended = end(at);
      try {
        if (auto response = ended.exchange.end_hop(result)) {
          ended.done(std::move(*response));
        } else {
          begin(std::move(ended));  // the next hop of a redirect
        }
      } catch (const Failure& failure) {
        ended.done(failure);
      }
    }
    if (active.empty()) continue;
    // Until the next request's time limit at the latest.
    now = std::chrono::steady_clock::now();
    auto wait = std::chrono::milliseconds(kPollMs);
    for (const auto& [hop, started] : active) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(started.exchange.deadline() - now);
      wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
}

}  // namespace durnavel::shell
