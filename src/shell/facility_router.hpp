#pragma once
// The page's facility commands ("plugin:<facility>|<command>"): each call is checked by the permission
// authority before the facility's handler sees it. A granted command that the program does not implement
// answers as an unknown command; the program's own commands are not taken here.
#include <functional>
#include <map>
#include <string>

#include "shell/command_call.hpp"
#include "shell/permission_authority.hpp"

namespace durnavel::shell {

// The answer to a command nobody implements.
std::string unknown_command_text(std::string_view name);

class FacilityRouter {
 public:
  // Handlers get the call (answer it exactly once, from any thread) and the scope entries of its grants.
  using Handler = std::function<void(const CommandCall& call, const ScopeEntries& scope)>;

  explicit FacilityRouter(const PermissionAuthority& authority) : authority_(authority) {}

  void add(std::string key, Handler handler) { handlers_[std::move(key)] = std::move(handler); }

  // False when `call` is not a facility command; true when it has been answered or handed to a handler.
  bool handle(const CommandCall& call, const Caller& caller) const;

 private:
  const PermissionAuthority& authority_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

// The call's arguments as a JSON object (empty for raw payloads).
const nlohmann::ordered_json& call_args(const CommandCall& call);

}  // namespace durnavel::shell
