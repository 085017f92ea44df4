#include "syncthing/engine_lockdown.hpp"

#include <fmt/format.h>

#include "base/failure.hpp"

namespace durnavel::syncthing {

namespace {

struct LockedOption {
  const char* name;
  const char* xml;      // as written in the configuration file
  nlohmann::json rest;  // as pushed through the REST API
};

// Discovery off (global announcements and lookups, local broadcasts), no relays, no UPnP/NAT-PMP or STUN
// (natEnabled), no upgrades, usage reporting declined (-1), no crash reports, no browser.
const std::vector<LockedOption>& locked_options() {
  static const std::vector<LockedOption> options = {
      {"autoUpgradeIntervalH", "0", 0},
      {"crashReportingEnabled", "false", false},
      {"globalAnnounceEnabled", "false", false},
      {"localAnnounceEnabled", "false", false},
      {"natEnabled", "false", false},
      {"relaysEnabled", "false", false},
      {"startBrowser", "false", false},
      {"urAccepted", "-1", -1},
  };
  return options;
}

std::string escape_xml(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct Span {
  std::size_t begin;  // just after the opening tag
  std::size_t end;    // at the closing tag
};

std::optional<Span> section_span(std::string_view xml, std::string_view section) {
  const std::string open = fmt::format("<{}", section);
  std::size_t at = 0;
  for (;;) {
    at = xml.find(open, at);
    if (at == std::string_view::npos) return std::nullopt;
    const char after = at + open.size() < xml.size() ? xml[at + open.size()] : '\0';
    if (after == '>' || after == ' ') break;
    at += open.size();
  }
  const auto begin = xml.find('>', at);
  if (begin == std::string_view::npos) return std::nullopt;
  const auto end = xml.find(fmt::format("</{}>", section), begin);
  if (end == std::string_view::npos) return std::nullopt;
  return Span{begin + 1, end};
}

// Sets <name>value</name> inside the section's span, or adds it before the closing tag.
void set_element(std::string& xml, std::string_view section, std::string_view name, std::string_view value) {
  const auto span = section_span(xml, section);
  if (!span) throw Failure(fmt::format("engine configuration: no <{}> section", section));
  const std::string element = fmt::format("<{}>{}</{}>", name, value, name);
  const std::string_view inside = std::string_view(xml).substr(span->begin, span->end - span->begin);
  const std::string open = fmt::format("<{}>", name);
  const std::string empty = fmt::format("<{}/>", name);
  if (const auto at = inside.find(open); at != std::string_view::npos) {
    const auto close = inside.find(fmt::format("</{}>", name), at);
    if (close != std::string_view::npos) {
      const auto length = close + name.size() + 3 - at;
      xml.replace(span->begin + at, length, element);
      return;
    }
  }
  if (const auto at = inside.find(empty); at != std::string_view::npos) {
    xml.replace(span->begin + at, empty.size(), element);
    return;
  }
  xml.insert(span->end, fmt::format("    {}\n    ", element));
}

}  // namespace

nlohmann::json locked_options_body() {
  nlohmann::json body = nlohmann::json::object();
  for (const auto& option : locked_options()) body[option.name] = option.rest;
  return body;
}

bool options_are_locked(const nlohmann::json& options) {
  if (!options.is_object()) return false;
  for (const auto& option : locked_options()) {
    const auto value = options.find(option.name);
    if (value == options.end() || *value != option.rest) return false;
  }
  return true;
}

std::string locked_down_config(std::string xml, const PanelAccess& access) {
  for (const auto& option : locked_options()) set_element(xml, "options", option.name, option.xml);
  set_element(xml, "gui", "apikey", escape_xml(access.api_key));
  set_element(xml, "gui", "user", escape_xml(access.user));
  set_element(xml, "gui", "password", escape_xml(access.password_hash));
  return xml;
}

std::optional<std::string> config_value(std::string_view xml, std::string_view section,
                                        std::string_view name) {
  const auto span = section_span(xml, section);
  if (!span) return std::nullopt;
  const std::string_view inside = xml.substr(span->begin, span->end - span->begin);
  const std::string open = fmt::format("<{}>", name);
  const auto at = inside.find(open);
  if (at == std::string_view::npos) return std::nullopt;
  const auto close = inside.find(fmt::format("</{}>", name), at);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(inside.substr(at + open.size(), close - at - open.size()));
}

}  // namespace durnavel::syncthing
