#pragma once
// The page's file commands on the companies folder: list_folder, import_files, plan_moves, execute_moves,
// open_sync_folder, open_synced_file, reveal_synced_file, delete_synced_files.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "browse/index_reader_claims.hpp"
#include "dispatch/command_table.hpp"
#include "syncthing/engine_read.hpp"

namespace durnavel::commands {

// What the file commands need of the engine manager and the monitor. Start-up registers one in the state
// registry together with the MonitorState, so that the commands that take the monitor find it under the
// same condition.
class BrowseHost {
 public:
  virtual ~BrowseHost() = default;

  // Whether a SyncthingManager is registered.
  virtual bool engine_registered() = 0;
  // The primary folder, waiting up to 15 s while the engine is unreachable; nullopt when no folder is
  // configured. Throws Failure with the wait's last text.
  virtual Task<std::optional<syncthing::FolderRef>> wait_primary_folder() = 0;
  // The engine's GET that never starts or restarts it.
  virtual Task<nlohmann::json> get_if_running(const std::string& path_and_query) = 0;
  // The same GET giving the reply's text.
  virtual Task<std::string> get_text_if_running(const std::string& path_and_query) = 0;
  // How many kept connections to the engine are open now: reads beyond them would open new ones.
  virtual std::size_t kept_connections() = 0;

  // A copy of the stored overview's state text ("paused", "offline", …) and folder path.
  struct Overview {
    std::string state;
    std::optional<std::string> folder_path;
  };
  virtual Overview overview() = 0;

  // The index readers of this host's listings under way, which divide its kept connections between them.
  browse::IndexReaderClaims& index_readers() { return index_readers_; }

 private:
  browse::IndexReaderClaims index_readers_;
};

void register_browse_commands(CommandTable& table);

}  // namespace durnavel::commands
