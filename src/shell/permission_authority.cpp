#include "shell/permission_authority.hpp"

namespace durnavel::shell {

namespace {

// "plugin:menu|new" is granted by "plugin:menu|new" and by "plugin:menu|*".
bool grant_covers(std::string_view grant, std::string_view key) {
  if (grant == key) return true;
  if (!grant.ends_with("|*")) return false;
  const std::string_view facility = grant.substr(0, grant.size() - 1);  // "plugin:menu|"
  return key.size() > facility.size() && key.starts_with(facility) &&
         key.find('|', facility.size()) == std::string_view::npos;
}

}  // namespace

std::optional<ScopeEntries> PermissionAuthority::check(std::string_view key, const Caller& caller) const {
  if (!key.starts_with("plugin:")) return std::nullopt;
  // Grants are bound to the local page in the one window they name; none is bound to a web view label.
  if (!caller.local || caller.window_label != window_label_) return std::nullopt;
  ScopeEntries entries;
  bool granted = false;
  for (const auto& grant : grants_) {
    if (!grant_covers(grant.key, key)) continue;
    granted = true;
    if (!grant.scope) continue;
    for (const auto& scope : scopes_) {
      if (scope.number != *grant.scope) continue;
      for (const auto& entry : scope.allow) entries.allow.push_back(entry);
      for (const auto& entry : scope.deny) entries.deny.push_back(entry);
    }
  }
  if (!granted) return std::nullopt;
  return entries;
}

const PermissionAuthority& main_window_authority() {
  static const PermissionAuthority authority(config::command_grants(), config::permission_scopes(),
                                             std::string(config::kGrantedWindow));
  return authority;
}

std::string refusal_text(std::string_view key) {
  return "Command " + std::string(key) + " is not permitted in this window";
}

}  // namespace durnavel::shell
