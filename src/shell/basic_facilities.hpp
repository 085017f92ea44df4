#pragma once
// The facility commands that need no window: application information, start at logon, events, the host
// name, paths and process exit.
#include <filesystem>
#include <functional>
#include <string>

#include "shell/event_subscriptions.hpp"
#include "shell/facilities.hpp"
#include "shell/facility_router.hpp"

namespace durnavel::shell {

struct BasicFacilityHost {
  std::string app_name;
  std::string app_version;
  Autostart* autostart = nullptr;
  EventSubscriptions* events = nullptr;
  std::function<std::filesystem::path()> documents_dir;
  // Ends the application through its final exit (the engine stopped) with this code.
  std::function<void(int code)> exit;
};

void register_basic_facilities(FacilityRouter& router, BasicFacilityHost host);

// The parts joined as the system joins paths (an absolute part starts over).
std::string join_paths(const nlohmann::ordered_json& parts);

}  // namespace durnavel::shell
