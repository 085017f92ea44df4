#include "commands/syncthing_commands.hpp"

#include <fmt/format.h>

#include "base/progress_pace.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/engine_config.hpp"
#include "syncthing/folder_status.hpp"
#include "syncthing/location_change.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel::commands {

namespace {

using syncthing::SyncthingManager;

std::shared_ptr<SyncthingManager> engine(const Args& args) { return args.state<SyncthingManager>("st"); }

Task<Json> st_ensure_running(Args args) {
  Runtime& runtime = args.app().runtime();
  const auto st = engine(args);
  co_await st->ensure_running(runtime);
  // A move of the folder the last run did not live to end is ended before anything else touches it.
  const auto moved = co_await syncthing::end_interrupted_move(*st, runtime);
  co_await syncthing::keep_received_files_private(*st);
  // The page tells the user once about a folder closed now and a move ended now; null when neither.
  const auto closed = co_await syncthing::close_folders_left_open(*st, runtime);
  Json answer = Json::object();
  if (!closed.empty()) answer["closedFolders"] = closed;
  if (moved) answer["folderMoveEnded"] = *moved;
  co_return answer.empty() ? Json(nullptr) : answer;
}

Task<Json> st_my_id(Args args) {
  const auto st = engine(args);
  co_return co_await syncthing::my_id(*st);
}

Task<Json> st_set_device_name(Args args) {
  const auto st = engine(args);
  auto name = args.text("name");
  co_await syncthing::set_device_name(*st, std::move(name));
  co_return nullptr;
}

Task<Json> st_add_server_device(Args args) {
  const auto st = engine(args);
  auto device_id = args.text("deviceId");
  auto name = args.text("name");
  auto addresses = args.text_list("addresses");
  co_await syncthing::add_server_device(*st, std::move(device_id), std::move(name), std::move(addresses));
  co_return nullptr;
}

Task<Json> st_upsert_folder(Args args) {
  const auto st = engine(args);
  auto folder_id = args.text("folderId");
  auto label = args.text("label");
  auto path = args.text("path");
  auto server_device_id = args.text("serverDeviceId");
  co_await syncthing::upsert_folder(*st, std::move(folder_id), std::move(label), std::move(path),
                                    std::move(server_device_id));
  co_return nullptr;
}

Task<Json> st_remove_folder(Args args) {
  const auto st = engine(args);
  auto folder_id = args.text("folderId");
  co_await syncthing::remove_folder(*st, std::move(folder_id));
  co_return nullptr;
}

Task<Json> st_set_folder_paused(Args args) {
  const auto st = engine(args);
  auto folder_id = args.text("folderId");
  const bool paused = args.boolean("paused");
  co_await syncthing::set_folder_paused(*st, std::move(folder_id), paused);
  co_return nullptr;
}

// The whole change of the folder's place: paused, moved, pointed, resumed when it ran before. Answers null,
// or what became of files saved at the old place while the move ran.
Task<Json> st_set_folder_path(Args args) {
  const auto st = engine(args);
  auto folder_id = args.text("folderId");
  auto path = args.text("path");
  // How far a move of the folder's content is, for the page's confirmation while it waits: first the
  // comparison of the files the new place already holds, then the move, in files and bytes.
  App& app = args.app();
  auto told = [&app](const char* phase) {
    return [&app, phase, pace = ProgressPace{}](const syncthing::MoveCount& count) mutable {
      // Paced on bytes where there are any, so that a big file's progress is heard too.
      const bool by_bytes = count.bytes_total > 0;
      const auto done = by_bytes ? count.bytes_done : count.done;
      const auto total = by_bytes ? count.bytes_total : count.total;
      if (pace.lets_through(done, total, ProgressPace::Clock::now()))
        app.shell().emit("folder:moving", Json{{"phase", phase},
                                               {"done", count.done},
                                               {"total", count.total},
                                               {"bytesDone", count.bytes_done},
                                               {"bytesTotal", count.bytes_total}});
    };
  };
  syncthing::LocationProgress progress{told("comparing"), told("moving")};
  const auto report = co_await syncthing::change_folder_location(*st, app.runtime(), std::move(folder_id),
                                                                 std::move(path), std::move(progress));
  if (report.carried == 0 && report.kept == 0) co_return nullptr;
  co_return Json{{"savedMeanwhile", report.carried}, {"keptBehind", report.kept}};
}

Task<Json> st_get_ignores(Args args) {
  const auto st = engine(args);
  auto folder_id = args.text("folderId");
  co_return co_await syncthing::get_ignores(*st, std::move(folder_id));
}

// The page marks the line the engine refused in the list it shows; null while the engine reads the list.
Task<Json> st_get_ignores_error(Args args) {
  const auto st = engine(args);
  auto folder_id = args.text("folderId");
  const auto error = co_await syncthing::get_ignores_error(*st, std::move(folder_id));
  co_return error ? Json(*error) : Json(nullptr);
}

Task<Json> st_set_ignores(Args args) {
  const auto st = engine(args);
  auto folder_id = args.text("folderId");
  auto patterns = args.text_list("patterns");
  co_await syncthing::set_ignores(*st, std::move(folder_id), std::move(patterns));
  co_return nullptr;
}

Task<Json> st_folder_status(Args args) {
  const auto st = engine(args);
  auto folder_id = args.text("folderId");
  const auto status = co_await syncthing::folder_status(*st, std::move(folder_id));
  co_return syncthing::to_json(status);
}

Task<Json> st_is_connected_to(Args args) {
  const auto st = engine(args);
  auto device_id = args.text("deviceId");
  co_return co_await syncthing::is_connected_to(*st, std::move(device_id));
}

// Opens the engine's own panel in the application's panel window, which logs in with the panel's
// credentials (a browser could not: nobody knows them); neither starts nor checks the engine.
Json st_open_gui(const Args& args) {
  App& app = args.app();
  const auto st = engine(args);
  const std::string url = st->gui_url();
  try {
    const auto login = syncthing::load_gui_credentials(st->home());
    app.shell().open_panel(url, login.user, login.password);
  } catch (const std::exception& e) {
    throw Failure(fmt::format("obre el panell de Syncthing: {}", e.what()));
  }
  return nullptr;
}

}  // namespace

void register_syncthing_commands(CommandTable& table) {
  table.add_async("st_ensure_running", st_ensure_running);
  table.add_async("st_my_id", st_my_id);
  table.add_async("st_set_device_name", st_set_device_name);
  table.add_async("st_add_server_device", st_add_server_device);
  table.add_async("st_upsert_folder", st_upsert_folder);
  table.add_async("st_remove_folder", st_remove_folder);
  table.add_async("st_set_folder_paused", st_set_folder_paused);
  table.add_async("st_set_folder_path", st_set_folder_path);
  table.add_async("st_get_ignores", st_get_ignores);
  table.add_async("st_get_ignores_error", st_get_ignores_error);
  table.add_async("st_set_ignores", st_set_ignores);
  table.add_async("st_folder_status", st_folder_status);
  table.add_async("st_is_connected_to", st_is_connected_to);
  table.add_sync("st_open_gui", st_open_gui);
}

}  // namespace durnavel::commands
