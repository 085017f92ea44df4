#include "shell/http_exchange.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "base/failure.hpp"
#include "shell/reason_phrase.hpp"
#include "shell/url_pattern.hpp"

namespace durnavel::shell {

namespace {

using Clock = std::chrono::steady_clock;

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// What one hop of the exchange collects, and what its transfer refers to while it runs.
struct HttpExchange::Hop {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl{nullptr, &curl_easy_cleanup};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers{nullptr, &curl_slist_free_all};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to{nullptr, &curl_slist_free_all};
  long status = 0;
  std::string reason;
  HeaderList response_headers;
  std::string body;
  std::size_t max_body = 0;
  bool over_cap = false;
  const std::atomic<bool>* cancelled = nullptr;
};

namespace {

using Hop = HttpExchange::Hop;

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* raw) {
  auto* hop = static_cast<Hop*>(raw);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after 1xx or on each hop): its own status line, reason and headers.
    hop->response_headers.clear();
    hop->reason.clear();
    const auto code_start = line.find(' ');
    if (code_start != std::string_view::npos) {
      const auto reason_start = line.find(' ', code_start + 1);
      if (reason_start != std::string_view::npos) hop->reason = trim(line.substr(reason_start + 1));
    }
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    hop->response_headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* raw) {
  auto* hop = static_cast<Hop*>(raw);
  const std::size_t n = size * count;
  if (hop->body.size() + n > hop->max_body) {
    hop->over_cap = true;
    return 0;  // aborts the transfer
  }
  hop->body.append(data, n);
  return n;
}

int on_progress(void* raw, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Hop*>(raw)->cancelled->load() ? 1 : 0;
}

std::optional<std::string> header_value(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

void drop_header(HeaderList& headers, std::string_view name) {
  std::erase_if(headers, [name](const auto& header) { return same_name(header.first, name); });
}

// `location` resolved against `base`; nullopt when it is not a usable address.
std::optional<std::string> resolve(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string resolved = text;
  curl_free(text);
  return resolved;
}

bool same_origin(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The failure text of a transfer that libcurl ended with `result`, saying what went wrong.
std::string transfer_failure(CURLcode result) {
  const std::string detail = curl_easy_strerror(result);
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      return std::string(kTimedOut);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "host not found: " + detail;
    case CURLE_COULDNT_CONNECT:
      return "could not connect: " + detail;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return "tls failed: " + detail;
    default:
      return "request failed: " + detail;
  }
}

// A list of lines for libcurl; throws when it cannot grow.
void append_line(std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw Failure("http client unavailable");
  list.release();
  list.reset(grown);
}

void set_up_hop(const HttpRequest& request, Hop& hop, const HttpLimits& limits, Clock::time_point deadline) {
  static CurlGlobal global;
  hop.curl.reset(curl_easy_init());
  if (!hop.curl) throw Failure("http client unavailable");

  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (remaining.count() <= 0) throw Failure(std::string(kTimedOut));
  CURL* h = hop.curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min(limits.connect, remaining).count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  if (!limits.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, limits.ca_file.c_str());
  for (const auto& entry : limits.connect_to) append_line(hop.connect_to, entry);
  if (hop.connect_to) curl_easy_setopt(h, CURLOPT_CONNECT_TO, hop.connect_to.get());

  append_line(hop.headers, "Expect:");
  for (const auto& [name, value] : request.headers) {
    const auto bad = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    if (name.empty() || bad(name) || bad(value) || name.find(':') != std::string::npos)
      throw Failure("invalid request header");
    // libcurl sends "Name;" as a header with an empty value.
    append_line(hop.headers, value.empty() ? name + ";" : name + ": " + value);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, hop.headers.get());

  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || request.body) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // Copied: the request moves with its exchange while the transfer runs.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body->data());
  }

  hop.max_body = limits.max_body;
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
}

}  // namespace

HttpExchange::HttpExchange(HttpRequest request, HttpLimits limits, UrlCheck allowed,
                           std::shared_ptr<const std::atomic<bool>> cancelled)
    : request_(std::move(request)),
      limits_(std::move(limits)),
      allowed_(std::move(allowed)),
      cancelled_(std::move(cancelled)) {}

HttpExchange::~HttpExchange() = default;
HttpExchange::HttpExchange(HttpExchange&&) noexcept = default;
HttpExchange& HttpExchange::operator=(HttpExchange&&) noexcept = default;

CURL* HttpExchange::begin_hop() {
  if (deadline_ == Clock::time_point{}) deadline_ = Clock::now() + limits_.overall;
  if (cancelled()) throw Failure("request cancelled");
  if (!parse_url(request_.url)) throw Failure("invalid url");
  if (!allowed_(request_.url)) throw Failure("url not allowed by the scope");
  hop_ = std::make_unique<Hop>();
  hop_->cancelled = cancelled_.get();
  set_up_hop(request_, *hop_, limits_, deadline_);
  return hop_->curl.get();
}

std::optional<HttpResponse> HttpExchange::end_hop(CURLcode result) {
  const std::unique_ptr<Hop> hop = std::move(hop_);
  if (hop->over_cap)
    throw Failure("response body larger than " + std::to_string(limits_.max_body) + " bytes");
  if (cancelled()) throw Failure("request cancelled");
  if (result != CURLE_OK) throw Failure(transfer_failure(result));
  curl_easy_getinfo(hop->curl.get(), CURLINFO_RESPONSE_CODE, &hop->status);

  const auto location = header_value(hop->response_headers, "Location");
  if (!is_redirect(hop->status) || !location) {
    HttpResponse response;
    response.status = hop->status;
    response.status_text =
        hop->reason.empty() ? std::string(standard_reason_phrase(hop->status)) : hop->reason;
    response.url = request_.url;
    response.headers = std::move(hop->response_headers);
    response.body = std::move(hop->body);
    return response;
  }
  if (redirects_++ >= limits_.max_redirects) throw Failure("too many redirects");
  const auto here = parse_url(request_.url);
  const auto next_url = resolve(request_.url, *location);
  const auto next = next_url ? parse_url(*next_url) : std::nullopt;
  if (!next) throw Failure("invalid redirect");
  if (here->scheme == "https" && next->scheme != "https")
    throw Failure("redirect from https to http refused");
  if (!same_origin(*here, *next)) drop_header(request_.headers, "Authorization");
  // See Other, and Moved or Found after a POST, go on as a GET without the body.
  if ((hop->status == 303 && request_.method != "HEAD") ||
      ((hop->status == 301 || hop->status == 302) && request_.method == "POST")) {
    request_.method = "GET";
    request_.body.reset();
    for (auto name :
         {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language", "Content-Location"})
      drop_header(request_.headers, name);
  }
  request_.url = *next_url;
  return std::nullopt;
}

}  // namespace durnavel::shell
