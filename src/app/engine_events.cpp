#include "app/engine_events.hpp"

#include "monitor/refresh_overview.hpp"

namespace durnavel {

void connect_engine_events(App& app, syncthing::SyncthingManager& engine) {
  engine.set_overview_refresh([&app](std::optional<std::string> current_file) {
    return monitor::refresh_overview(app, std::move(current_file));
  });
  engine.set_content_changed([&app] { app.shell().emit("sync:changed", nullptr); });
}

}  // namespace durnavel
