#pragma once
// The file commands' view of the engine and the monitor, over the registered EngineAccess (beside the
// engine manager) and MonitorState. Start-up registers one as the commands' BrowseHost together with the
// MonitorState.
#include "commands/browse_commands.hpp"
#include "dispatch/app.hpp"

namespace durnavel::monitor {

class MonitorBrowseHost : public commands::BrowseHost {
 public:
  explicit MonitorBrowseHost(App& app) : app_(app) {}

  bool engine_registered() override;
  Task<std::optional<syncthing::FolderRef>> wait_primary_folder() override;
  Task<nlohmann::json> get_if_running(const std::string& path_and_query) override;
  Task<std::string> get_text_if_running(const std::string& path_and_query) override;
  std::size_t kept_connections() override;
  Overview overview() override;

 private:
  App& app_;
};

}  // namespace durnavel::monitor
