#pragma once
// The application's engine and an engine acting as the office's server, on loopback only (discovery,
// relays and NAT off, fixed tcp://127.0.0.1:PORT sync addresses): the server knows this device and shares the
// companies folder with it; this side is set up the way the page does it (server device as introducer,
// then the folder). For tests of whatever watches the folder sync between the two.
#include <filesystem>
#include <string>

#include "support/syncthing_harness.hpp"

namespace durnavel::test {

class LoopbackPair {
 public:
  // Starts `st` (ensure_running) if it is not running yet, and a server engine under the harness's folder.
  LoopbackPair(EngineHarness& harness, std::shared_ptr<SyncthingManager> st,
               std::string folder_id = "companies");

  // True when this side reports the server device connected.
  bool connected();
  // Writes `relative` (below the server's copy of the folder) and has the server scan at once.
  void write_on_server(const std::filesystem::path& relative, const std::string& content);
  // True when this side's copy of `relative` holds `content`.
  bool arrived(const std::filesystem::path& relative, const std::string& content) const;

  EngineHarness& harness;
  std::shared_ptr<SyncthingManager> st;
  std::string folder_id;
  std::filesystem::path app_dir;     // this side's companies folder
  std::filesystem::path server_dir;  // the server's copy
  StandaloneEngine server;
  std::string app_id;
  std::string server_id;
};

}  // namespace durnavel::test
