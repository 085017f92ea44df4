#include "support/loopback_pair.hpp"

#include <fstream>

#include "syncthing/credential_files.hpp"
#include "syncthing/engine_config.hpp"
#include "syncthing/folder_status.hpp"
#include "syncthing/free_port.hpp"

namespace durnavel::test {

LoopbackPair::LoopbackPair(EngineHarness& h, std::shared_ptr<SyncthingManager> manager, std::string folder)
    : harness(h),
      st(std::move(manager)),
      folder_id(std::move(folder)),
      app_dir(h.root() / "Empreses"),
      server_dir(h.root() / "server-files"),
      server(h.runtime, h.root() / "server-home") {
  if (st->gui_port() == 0) harness.run(st->ensure_running(harness.runtime));
  std::filesystem::create_directories(app_dir);
  std::filesystem::create_directories(server_dir);
  const auto app_listen = syncthing::pick_free_port();
  const auto server_listen = syncthing::pick_free_port();
  listen_on_loopback(harness.runtime, st->gui_port(), st->current_api_key(), app_listen);
  listen_on_loopback(harness.runtime, server.gui_port(), server.api_key(), server_listen);
  app_id = harness.run(syncthing::my_id(*st));
  server_id = server.device_id();

  Json device = Json::object();
  device["deviceID"] = app_id;
  device["name"] = "Oficina";
  device["addresses"] = Json::array({"tcp://127.0.0.1:" + std::to_string(app_listen)});
  server.rest(Method::Put, "/rest/config/devices/" + app_id, device);
  Json shared = syncthing::folder_body(folder_id, "Empreses", server_dir.string(), server_id, app_id);
  server.rest(Method::Put, "/rest/config/folders/" + folder_id, shared);

  harness.run(syncthing::add_server_device(*st, server_id, "Servidor",
                                           {"tcp://127.0.0.1:" + std::to_string(server_listen)}));
  harness.run(syncthing::upsert_folder(*st, folder_id, "Empreses", app_dir.string(), server_id));
}

bool LoopbackPair::connected() {
  try {
    return harness.run(syncthing::is_connected_to(*st, server_id));
  } catch (const std::exception&) {
    return false;
  }
}

void LoopbackPair::write_on_server(const std::filesystem::path& relative, const std::string& content) {
  const auto path = server_dir / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  server.rest(Method::Post, "/rest/db/scan?folder=" + folder_id);
}

bool LoopbackPair::arrived(const std::filesystem::path& relative, const std::string& content) const {
  return syncthing::read_file(app_dir / relative) == content;
}

}  // namespace durnavel::test
