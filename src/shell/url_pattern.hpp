#pragma once
// Matches addresses against the `url` entries of a permission scope. A pattern is written
// scheme "://" host [":" port] path, where "*" in a component stands for any text of that component.
// A pattern without a port admits only the scheme's default port; the query and the fragment of an
// address are never looked at. Scheme and host compare without regard to case, as the URL itself does.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace durnavel::shell {

// The parts of an absolute URL as compared with a pattern; port is empty for the scheme's default port.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
};

// nullopt when `url` is not an absolute URL.
std::optional<UrlParts> parse_url(std::string_view url);

bool url_matches(std::string_view pattern, std::string_view url);

// True when `url` matches at least one `url` entry of `allow` and none of `deny` (JSON arrays of objects).
bool url_in_scope(const nlohmann::json& allow, const nlohmann::json& deny, std::string_view url);

}  // namespace durnavel::shell
