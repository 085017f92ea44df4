#include "monitor/folder_identity_check.hpp"

#include <memory>

#include "base/log.hpp"
#include "monitor/engine_paths.hpp"

namespace durnavel::monitor {

namespace {

bool same_folder(const syncthing::FolderIdentity& a, const syncthing::FolderIdentity& b) {
  return a.dev == b.dev && a.ino == b.ino;
}

Task<void> set_paused(EngineAccess engine, std::string folder_id, bool paused) {
  nlohmann::json body = nlohmann::json::object();
  body["paused"] = paused;
  co_await engine.request(syncthing::Method::Patch, paths::folder_config(folder_id), std::move(body));
}

// Throws Failure when the record cannot be written.
Task<void> write_record(EngineAccess engine, syncthing::FolderIdentity identity, Blocking blocking) {
  std::function<void()> work = [&engine, &identity] { engine.identity->write(identity); };
  co_await blocking(std::move(work));
}

}  // namespace

IdentityStep decide_identity(const std::optional<syncthing::FolderIdentity>& recorded,
                             const std::optional<syncthing::FolderIdentity>& now, const std::string& path,
                             bool paused, bool marker) {
  if (!recorded || recorded->path != path) {
    // A move pauses the folder and takes its marker away on purpose: recorded once it runs whole there.
    return !paused && now && marker ? IdentityStep::Record : IdentityStep::Nothing;
  }
  if (recorded->held && paused) {
    return now && same_folder(*recorded, *now) ? IdentityStep::Release : IdentityStep::StayHeld;
  }
  // A folder paused by the user is left alone; a missing one is told as missing.
  if (paused || !now || same_folder(*recorded, *now)) return IdentityStep::Nothing;
  return IdentityStep::Count;
}

CountedStep decide_counted(const MissingCount& count) {
  if (count.missing > 0) return CountedStep::Hold;
  return count.complete ? CountedStep::Record : CountedStep::Nothing;
}

Task<IdentityVerdict> check_identity(EngineAccess engine, PrimaryFolder folder, Blocking blocking) {
  if (!engine.identity) co_return IdentityVerdict{};
  std::optional<syncthing::FolderIdentity> recorded;
  std::optional<syncthing::FolderIdentity> now;
  bool marker = false;
  std::function<void()> look = [&] {
    recorded = engine.identity->read();
    now = syncthing::identity_at(folder.path);
    marker = now && look_at_place(folder.path).marker;
  };
  co_await blocking(std::move(look));
  const auto step = decide_identity(recorded, now, folder.path, folder.paused, marker);
  switch (step) {
    case IdentityStep::Nothing:
      co_return IdentityVerdict{};
    case IdentityStep::Record:
      co_await write_record(engine, *now, blocking);
      co_return IdentityVerdict{};
    case IdentityStep::StayHeld:
      co_return IdentityVerdict{.held = true, .missing = recorded->missing};
    case IdentityStep::Release: {
      auto released = *recorded;
      released.held = false;
      released.missing = 0;
      co_await write_record(engine, released, blocking);
      co_await set_paused(engine, folder.id, false);
      log::info(log::target::syncthing, "folder {}: the folder set up there is back; resumed", folder.path);
      co_return IdentityVerdict{.resumed = true};
    }
    case IdentityStep::Count:
      break;
  }
  const auto count = co_await count_missing(engine, folder, blocking);
  switch (decide_counted(count)) {
    case CountedStep::Nothing:
      co_return IdentityVerdict{};
    case CountedStep::Record:
      co_await write_record(engine, *now, blocking);
      log::info(log::target::syncthing,
                "folder {}: another folder on disk holds every file; taken as the folder", folder.path);
      co_return IdentityVerdict{};
    case CountedStep::Hold:
      break;
  }
  // Paused before anything is written: the engine must not scan the place as deletions meanwhile.
  co_await set_paused(engine, folder.id, true);
  auto held = *recorded;
  held.held = true;
  held.missing = count.missing;
  try {
    co_await write_record(engine, held, blocking);
  } catch (const std::exception& failure) {
    log::warn(log::target::syncthing, "folder {}: cannot record that it is held: {}", folder.path,
              failure.what());
  }
  log::warn(
      log::target::syncthing,
      "folder {}: another folder stands at its place (device {}, inode {}; set up as device {}, inode {}) "
      "and {} files of it are not there; paused, so that they are not taken as deleted",
      folder.path, now->dev, now->ino, recorded->dev, recorded->ino, count.missing);
  co_return IdentityVerdict{.held = true, .missing = count.missing};
}

bool held_by_program(const EngineAccess& engine, const std::string& path) {
  return engine.identity && engine.identity->held_at(path);
}

}  // namespace durnavel::monitor
