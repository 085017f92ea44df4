#pragma once
// What keeps the engine quiet and private from its very first start: the options it must run with (no
// discovery, relaying, NAT traversal, upgrades, crash or usage reports), written into its configuration
// file before any start and pushed again after every start, and the credentials of its web panel, so that
// no other local account can drive it. Pure: text in, text out.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace durnavel::syncthing {

// The options as the REST body of /rest/config/options (keys in ascending order).
nlohmann::json locked_options_body();

// True when `options` (the engine's /rest/config/options) already holds every locked option's value, so
// pushing them again would change nothing.
bool options_are_locked(const nlohmann::json& options);

struct PanelAccess {
  std::string api_key;        // the one key the configuration file may hold
  std::string user;           // the panel's user name
  std::string password_hash;  // its password, as a bcrypt hash
};

// The configuration file `xml` with every locked option set in <options> and, in <gui>, the API key, user
// and password hash replaced (or added). Nothing else changes. Throws Failure "engine configuration: {}"
// when `xml` has no <options> or <gui> section.
std::string locked_down_config(std::string xml, const PanelAccess& access);

// The text of the first <name> element inside `section` of `xml`, if any (for checks and tests).
std::optional<std::string> config_value(std::string_view xml, std::string_view section,
                                        std::string_view name);

}  // namespace durnavel::syncthing
