#pragma once
// What the page in the window `main` may call of the shell's facilities: the granted commands and the
// scopes that narrow some of them. Fixed when the program is built; every other facility command is refused.
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>

namespace durnavel::config {

// One granted command, keyed "plugin:<facility>|<command>". A command of "*" grants every command of the
// facility (used for facilities granted whole whose commands the program does not implement).
struct CommandGrant {
  std::string_view key;
  std::optional<int> scope;  // entry of permission_scopes()
};

// The allow and deny entries of one scope; each entry is a JSON object the facility reads.
struct PermissionScope {
  int number;
  nlohmann::json allow;  // array
  nlohmann::json deny;   // array
};

// The label of the only window the grants are bound to.
inline constexpr std::string_view kGrantedWindow = "main";

std::span<const CommandGrant> command_grants();
std::span<const PermissionScope> permission_scopes();

}  // namespace durnavel::config
