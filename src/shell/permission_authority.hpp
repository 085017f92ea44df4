#pragma once
// Decides whether the page may run a facility command ("plugin:<facility>|<command>") and which scope
// entries narrow it. The program's own commands never come here.
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/permissions.hpp"

namespace durnavel::shell {

struct Caller {
  std::string window_label;
  std::string webview_label;
  bool local = false;  // the application's own page, served from its embedded assets
};

// The entries of every scope that the applying grants name, gathered into one allow and one deny list.
struct ScopeEntries {
  nlohmann::json allow = nlohmann::json::array();
  nlohmann::json deny = nlohmann::json::array();
};

class PermissionAuthority {
 public:
  PermissionAuthority(std::span<const config::CommandGrant> grants,
                      std::span<const config::PermissionScope> scopes, std::string window_label)
      : grants_(grants), scopes_(scopes), window_label_(std::move(window_label)) {}

  // The scope entries of the grants that apply to this call, or nullopt when the call is refused.
  std::optional<ScopeEntries> check(std::string_view key, const Caller& caller) const;

 private:
  std::span<const config::CommandGrant> grants_;
  std::span<const config::PermissionScope> scopes_;
  std::string window_label_;
};

// The authority over the window `main` with the program's own tables.
const PermissionAuthority& main_window_authority();

// The one answer to every refused facility command.
std::string refusal_text(std::string_view key);

}  // namespace durnavel::shell
