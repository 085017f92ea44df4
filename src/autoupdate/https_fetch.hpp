#pragma once
// One bounded HTTPS GET for the self-update: the feed's manifest and the package. Every fetch has a time
// limit, a stall limit and a size cap; nothing but HTTPS is spoken, except plain HTTP to a loopback host
// where the options allow it (tests).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace durnavel::autoupdate {

struct FetchLimits {
  std::chrono::seconds total{60};
  std::chrono::seconds connect{15};
  // A transfer slower than `min_rate` bytes/s for this long is given up.
  std::chrono::seconds stall{30};
  std::uint64_t max_bytes = 0;
  long min_rate = 1;
};

struct FetchOptions {
  bool allow_loopback_http = false;  // honoured in test builds only
  std::string ca_file;               // empty: the system's certificate store
};

// Whether `url` may be fetched: https://, or http:// to 127.0.0.1, [::1] or localhost when allowed.
bool fetch_url_allowed(const std::string& url, const FetchOptions& options);

// The body of a 2xx answer. Blocking; run it on the blocking pool. Throws Failure with a short English
// text: "download {url}: {reason}".
std::vector<unsigned char> fetch(const std::string& url, const FetchLimits& limits,
                                 const FetchOptions& options);

}  // namespace durnavel::autoupdate
