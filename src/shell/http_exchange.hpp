#pragma once
// One request of the page's HTTP client, on libcurl with the system's certificate store. Redirects are
// followed here, not by libcurl, so that each new address is checked against the scope again, HTTPS never
// turns into plain HTTP, and the Authorization header never goes to another origin. Every exchange has a
// connect limit, an overall limit and a cap on the response body; each ends as a failure, never a hang.
// Nothing of the headers or bodies is logged. The exchange only sets up and reads each hop's transfer:
// HttpTransfers runs them.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace durnavel::shell {

inline constexpr std::string_view kTimedOut = "request timed out";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The page's requests go to the office while a person waits for the answer: about half a minute, then a
// failure the page can word, never minutes of a busy screen.
struct HttpLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds overall{30'000};
  std::size_t max_body = 32 * 1024 * 1024;
  int max_redirects = 10;
  std::string ca_file;  // empty: the system's certificate store
  // libcurl's "HOST:PORT:CONNECT-HOST:CONNECT-PORT" entries: a connection to HOST:PORT goes to the other
  // address, with the name, certificate check and Host header of HOST unchanged. Empty in the product.
  std::vector<std::string> connect_to;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  long status = 0;
  std::string status_text;  // the server's reason phrase, or the standard one when it sent none
  std::string url;          // the address that answered, after redirects
  HeaderList headers;
  std::string body;
};

// Whether an address may be requested (the scope of the grant).
using UrlCheck = std::function<bool(std::string_view url)>;

// One request followed through its redirects, one libcurl transfer (a hop) at a time. Every step throws
// Failure with a short English text for a transport failure: refused address, time limit, body over the
// cap, cancellation, a connection or TLS error. The text is for the log: the page words every one alike.
class HttpExchange {
 public:
  HttpExchange(HttpRequest request, HttpLimits limits, UrlCheck allowed,
               std::shared_ptr<const std::atomic<bool>> cancelled);
  ~HttpExchange();
  HttpExchange(HttpExchange&&) noexcept;
  HttpExchange& operator=(HttpExchange&&) noexcept;

  // The transfer of the next hop, set up and owned by the exchange until the next hop or its end; the
  // first call starts the overall time limit.
  CURL* begin_hop();
  // The hop's transfer ended with `result`: the response when the exchange is over, nullopt when a
  // redirect leads to another hop.
  std::optional<HttpResponse> end_hop(CURLcode result);

  bool cancelled() const { return cancelled_->load(); }
  // When the overall time limit ends; set by the first hop. libcurl does not time a transfer that waits
  // for a connection, so its runner does.
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }

  struct Hop;  // what one hop collects

 private:
  HttpRequest request_;
  HttpLimits limits_;
  UrlCheck allowed_;
  std::shared_ptr<const std::atomic<bool>> cancelled_;
  std::chrono::steady_clock::time_point deadline_{};
  int redirects_ = 0;
  std::unique_ptr<Hop> hop_;
};

}  // namespace durnavel::shell
