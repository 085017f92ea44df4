#include "autoupdate/https_fetch.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/failure.hpp"

namespace durnavel::autoupdate {

namespace {

struct Sink {
  std::vector<unsigned char> bytes;
  std::uint64_t max_bytes = 0;
  bool over_cap = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const std::size_t length = size * count;
  if (sink.bytes.size() + length > sink.max_bytes) {
    sink.over_cap = true;
    return 0;  // aborts the transfer
  }
  sink.bytes.insert(sink.bytes.end(), data, data + length);
  return length;
}

bool loopback_host(const std::string& rest) {
  for (const char* host : {"127.0.0.1", "[::1]", "localhost"}) {
    const std::string h(host);
    if (rest.compare(0, h.size(), h) == 0 &&
        (rest.size() == h.size() || rest[h.size()] == ':' || rest[h.size()] == '/'))
      return true;
  }
  return false;
}

// Plain HTTP exists for the tests' local feeds only: a product build never speaks it.
bool loopback_http_allowed(const FetchOptions& options) {
#ifdef DURNAVEL_LOOPBACK_HTTP
  // A test build pointed at a local feed through its environment speaks it as well.
  return options.allow_loopback_http || std::getenv("DURNAVEL_TEST_UPDATE_ENDPOINT") != nullptr;
#else
  (void)options;
  return false;
#endif
}

}  // namespace

bool fetch_url_allowed(const std::string& url, const FetchOptions& options) {
  if (url.starts_with("https://") && url.size() > 8) return true;
  return loopback_http_allowed(options) && url.starts_with("http://") && loopback_host(url.substr(7));
}

std::vector<unsigned char> fetch(const std::string& url, const FetchLimits& limits,
                                 const FetchOptions& options) {
  auto fail = [&url](const std::string& reason) -> Failure {
    return Failure(fmt::format("download {}: {}", url, reason));
  };
  if (!fetch_url_allowed(url, options)) throw fail("only HTTPS addresses are allowed");

  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) throw fail("the HTTP library cannot start");
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw fail("the HTTP library cannot start");

  Sink sink;
  sink.max_bytes = limits.max_bytes;
  const char* protocols = loopback_http_allowed(options) ? "http,https" : "https";
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  // A redirect may only lead to another HTTPS address.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count() * 1000));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count() * 1000));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, std::max(limits.min_rate, 1L));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "durnavel-sync");
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());

  const CURLcode result = curl_easy_perform(c);
  if (sink.over_cap || result == CURLE_FILESIZE_EXCEEDED)
    throw fail(fmt::format("larger than {} bytes", limits.max_bytes));
  if (result != CURLE_OK) throw fail(*error ? error : curl_easy_strerror(result));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) throw fail(fmt::format("server answered {}", status));
  return std::move(sink.bytes);
}

}  // namespace durnavel::autoupdate
