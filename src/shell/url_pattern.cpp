#include "shell/url_pattern.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace durnavel::shell {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "*" matches any run of characters (the empty one too); everything else matches itself.
bool glob(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<UrlParts> split_pattern(std::string_view pattern) {
  const auto scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(std::string(pattern.substr(0, scheme_end)));
  std::string_view rest = pattern.substr(scheme_end + 3);
  const auto path_start = rest.find('/');
  std::string_view authority = rest.substr(0, path_start);
  parts.path = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
  // A bracketed IPv6 host may hold colons; the port follows the closing bracket.
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    parts.port = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
  }
  parts.host = lower(std::string(authority));
  return parts;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK) return std::nullopt;
    std::string copy = value;
    curl_free(value);
    return copy;
  };
  UrlParts parts;
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  if (!scheme || !host || host->empty()) return std::nullopt;
  parts.scheme = lower(*scheme);
  parts.host = lower(*host);
  parts.port = part(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).value_or("");
  parts.path = part(CURLUPART_PATH, 0).value_or("/");
  return parts;
}

bool url_matches(std::string_view pattern, std::string_view url) {
  const auto want = split_pattern(pattern);
  const auto have = parse_url(url);
  if (!want || !have) return false;
  return glob(want->scheme, have->scheme) && glob(want->host, have->host) && glob(want->port, have->port) &&
         glob(want->path, have->path);
}

bool url_in_scope(const nlohmann::json& allow, const nlohmann::json& deny, std::string_view url) {
  auto any_matches = [url](const nlohmann::json& entries) {
    if (!entries.is_array()) return false;
    return std::any_of(entries.begin(), entries.end(), [url](const nlohmann::json& entry) {
      return entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
             url_matches(entry["url"].get<std::string>(), url);
    });
  };
  return any_matches(allow) && !any_matches(deny);
}

}  // namespace durnavel::shell
