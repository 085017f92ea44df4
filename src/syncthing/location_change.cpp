#include "syncthing/location_change.hpp"

#include <fmt/format.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "syncthing/engine_config.hpp"
#include "syncthing/folder_identity.hpp"
#include "syncthing/folder_location.hpp"
#include "syncthing/move_files.hpp"
#include "syncthing/move_journal.hpp"
#include "syncthing/move_record_check.hpp"

namespace durnavel::syncthing {

namespace {

// One move at a time in this process, and no start-up ending of a move while one runs.
std::atomic<bool> move_under_way{false};

struct MoveTurn {
  MoveTurn() {
    if (move_under_way.exchange(true)) throw Failure(std::string(kMoveUnderWay));
  }
  ~MoveTurn() { move_under_way = false; }
  MoveTurn(const MoveTurn&) = delete;
  MoveTurn& operator=(const MoveTurn&) = delete;
};

Json member(const char* key, Json value) {
  Json body = Json::object();
  body[key] = std::move(value);
  return body;
}

// Resumes a folder that was syncing before; a failure is logged, the folder stays paused.
Task<void> resume_if(SyncthingManager& st, const std::string& folder_id, bool ran_before) {
  if (!ran_before) co_return;
  try {
    co_await set_folder_paused(st, folder_id, false);
  } catch (const Failure& failure) {
    log::warn(log::target::syncthing, "folder {}: not resumed after its move: {}", folder_id, failure.text());
  }
}

// The ignore list at the folder's place, or none when the engine cannot read it there (a folder moved away).
Task<std::vector<std::string>> ignores_if_readable(SyncthingManager& st, const std::string& folder_id) {
  try {
    co_return ignores_from_reply(
        co_await st.request_with_restart(Method::Get, folder_ignores_path(folder_id)));
  } catch (const Failure& failure) {
    log::warn(log::target::syncthing, "folder {}: ignore list not read before the move: {}", folder_id,
              failure.text());
  }
  co_return std::vector<std::string>{};
}

// The engine drops a folder's index with the folder and makes its marker where it finds an empty index:
// removed and given back whole under the new path, the folder starts there afresh. It is given back paused,
// so that its ignore list is in place before the first scan, and resumed after if it was running.
Task<void> rejoin_at(SyncthingManager& st, const std::string& folder_id, const Json& folder,
                     const std::string& path) {
  const auto ignores = co_await ignores_if_readable(st, folder_id);
  Json moved = folder;
  moved["path"] = path;
  moved["paused"] = true;
  co_await st.request_with_restart(Method::Delete, folder_config_path(folder_id));
  std::exception_ptr failed;
  try {
    co_await st.request_with_restart(Method::Put, folder_config_path(folder_id), std::move(moved));
  } catch (const Failure&) {
    failed = std::current_exception();
  }
  if (failed) {
    // Given back where it was, so that the folder is not left out of the engine.
    Json back = folder;
    try {
      co_await st.request_with_restart(Method::Put, folder_config_path(folder_id), std::move(back));
    } catch (const Failure& failure) {
      log::error(log::target::syncthing, "folder {}: not given back after a failed move: {}", folder_id,
                 failure.text());
    }
    std::rethrow_exception(failed);
  }
  std::error_code ec;
  if (!ignores.empty() && !std::filesystem::exists(std::filesystem::path(path) / kIgnoreFile, ec)) {
    Json list = member("ignore", ignores);
    const Json reply =
        co_await st.request_with_restart(Method::Post, folder_ignores_path(folder_id), std::move(list));
    if (auto error = ignores_error(reply))
      log::warn(log::target::syncthing, "folder {}: ignore list refused at the new place: {}", folder_id,
                *error);
  }
  co_await resume_if(st, folder_id, !(folder.is_object() && folder.value("paused", false)));
}

// Whether the engine works at `place` for the folder; none when it cannot be asked.
Task<std::optional<bool>> engine_at(SyncthingManager& st, const std::string& folder_id,
                                    const std::string& place) {
  std::optional<bool> at;
  try {
    const auto configured = co_await configured_path(st, folder_id);
    at = configured && same_place(*configured, place);
  } catch (const Failure& failure) {
    log::warn(log::target::syncthing, "folder {}: its place cannot be read: {}", folder_id, failure.text());
  }
  co_return at;
}

// Puts everything back after the engine refused the new place (or could not be asked), and says where the
// files are. While the engine cannot tell where it works, nothing goes back: the journal stays for the
// next start to end the move.
Task<void> point_refused(SyncthingManager& st, Runtime& runtime, const MoveJournal& journal,
                         const std::string& why) {
  const FolderMovePlan& plan = journal.move.plan;
  const std::string to = plan.to.string();
  const auto at_new = co_await engine_at(st, journal.folder_id, to);
  if (!at_new) throw move_stopped(false, kCauseEngine, plan.from, plan.to);
  log::warn(log::target::syncthing, "folder {}: the engine refused {}: {}", journal.folder_id,
            plan.to.string(), why);
  auto undo = [copy = plan] { return undo_folder_move(copy); };
  const bool back = co_await runtime.run_long(std::move(undo));
  if (back) {
    remove_move_journal(st.home());
    co_await resume_if(st, journal.folder_id, journal.ran_before);
  }
  throw move_stopped(back, kCauseEngine, plan.from, plan.to);
}

// Clears the old place once the engine works at the new one. Documents the user deleted at the old place
// while the move ran go at the new place too, and the record says the finish has begun before anything of
// the old place goes: from then on an original gone may be one the finish removed itself. Without that word
// on disk the finish runs only with no record left, so that no later start takes its removals for deletions.
Task<FinishReport> finish_move(SyncthingManager& st, Runtime& runtime, MoveJournal journal) {
  const std::filesystem::path home = st.home();
  if (!journal.finishing) {
    auto look = [move = std::make_shared<FolderMove>(journal.move)] { return deleted_meanwhile(*move); };
    journal.deleted = co_await runtime.run_long(std::move(look));
    journal.finishing = true;
    bool marked = true;
    try {
      auto write = [home, journal] { write_move_journal(home, journal); };
      co_await runtime.run_blocking(std::move(write));
    } catch (const Failure& failure) {
      log::error(log::target::syncthing, "the move's record cannot say its finish began: {}", failure.text());
      marked = false;
    }
    if (marked) {
      auto remove = [plan = journal.move.plan, deleted = journal.deleted] {
        return remove_deleted_copies(plan, deleted);
      };
      co_await runtime.run_long(std::move(remove));
    } else if (!remove_move_journal(home)) {
      log::error(log::target::syncthing,
                 "{} stays as it is: the move's record can be neither written nor removed",
                 journal.move.plan.from.string());
      co_return FinishReport{};
    }
  }
  auto finish = [move = std::make_shared<FolderMove>(journal.move)] { return finish_folder_move(*move); };
  co_return co_await runtime.run_long(std::move(finish));
}

// The folder's content goes to the new place while the folder is paused, and the engine is switched there
// with its index: the office sees no file deleted, added or changed.
Task<FinishReport> move_to(SyncthingManager& st, Runtime& runtime, const std::string& folder_id,
                           const Json& folder, const std::string& path, LocationProgress progress) {
  MoveJournal journal;
  journal.folder_id = folder_id;
  journal.ran_before = !folder.value("paused", false);
  const std::string current = folder.value("path", "");
  if (journal.ran_before) co_await set_folder_paused(st, folder_id, true);

  // Refused before anything changed (a name the new place holds with other content, a journal that cannot
  // be written): the folder goes on as it was.
  std::exception_ptr refused;
  try {
    auto look = [current, path, comparing = std::move(progress.comparing)] {
      return plan_folder_move(current, path, comparing);
    };
    journal.move.plan = co_await runtime.run_long(std::move(look));
    auto write = [home = st.home(), journal] { write_move_journal(home, journal); };
    co_await runtime.run_blocking(std::move(write));
  } catch (const Failure&) {
    refused = std::current_exception();
  }
  if (refused) {
    co_await resume_if(st, folder_id, journal.ran_before);
    std::rethrow_exception(refused);
  }

  // A move that stops undoes itself and says where the files are.
  std::exception_ptr stopped;
  try {
    auto carry = [plan = journal.move.plan, moving = std::move(progress.moving)]() mutable {
      return std::make_shared<FolderMove>(move_folder_content(std::move(plan), moving));
    };
    journal.move = *co_await runtime.run_long(std::move(carry));
    journal.carried = true;
    auto write = [home = st.home(), journal] { write_move_journal(home, journal); };
    co_await runtime.run_blocking(std::move(write));
  } catch (const Failure&) {
    stopped = std::current_exception();
  }
  if (stopped) {
    // The undo answers again, from the disk, whether everything is back.
    auto undo = [plan = journal.move.plan] { return undo_folder_move(plan); };
    const bool back = co_await runtime.run_long(std::move(undo));
    if (back) {
      remove_move_journal(st.home());
      co_await resume_if(st, folder_id, journal.ran_before);
    }
    std::rethrow_exception(stopped);
  }

  std::optional<std::string> not_pointed;
  Json pointed = member("path", path);
  try {
    co_await st.request_with_restart(Method::Patch, folder_config_path(folder_id), std::move(pointed));
  } catch (const Failure& failure) {
    not_pointed = failure.text();
  }
  if (not_pointed) {
    // An answer lost after the engine took the change still counts: ask where it works.
    const auto at_new = co_await engine_at(st, folder_id, path);
    if (!at_new || !*at_new) co_await point_refused(st, runtime, journal, *not_pointed);
  }

  const FinishReport report = co_await finish_move(st, runtime, journal);
  remove_move_journal(st.home());
  co_await resume_if(st, folder_id, journal.ran_before);
  co_return report;
}

// The engine taken to the chosen place by the road its place decided.
Task<FinishReport> take_road(SyncthingManager& st, Runtime& runtime, const std::string& folder_id,
                             const Json& folder, const NewLocation& location, LocationProgress progress) {
  const IndexRoad road = location.road;
  std::string path = location.place;
  if (road == IndexRoad::Fresh || road == IndexRoad::Keep) {
    // A move that stopped without its record may have left its temporary copies there: the engine would
    // send what they hold.
    auto clear = [path] { return move_files::clear_move_leftovers(path); };
    if (const auto cleared = co_await runtime.run_blocking(std::move(clear)))
      log::info(log::target::syncthing, "{}: cleared {} leftovers of an earlier move", path, cleared);
  }
  if (road == IndexRoad::Fresh) {
    co_await rejoin_at(st, folder_id, folder, path);
    co_return FinishReport{};
  }
  if (road == IndexRoad::Move)
    co_return co_await move_to(st, runtime, folder_id, folder, path, std::move(progress));
  Json body = member("path", std::move(path));
  co_await st.request_with_restart(Method::Patch, folder_config_path(folder_id), std::move(body));
  co_return FinishReport{};
}

// A change that did not go to the chosen place gives its modes back, unless the engine works there or a
// move not ended left files there (then it stays closed to other accounts).
Task<void> give_back_if_unused(SyncthingManager& st, Runtime& runtime, const std::string& folder_id,
                               const NewLocation& location) {
  if (!location.closing.changed) co_return;
  const auto at_new = co_await engine_at(st, folder_id, location.place);
  std::error_code ec;
  if (!at_new || *at_new ||
      std::filesystem::exists(std::filesystem::symlink_status(journal_path(st.home()), ec)))
    co_return;
  auto give_back = [location] { give_back_new_location(location); };
  co_await runtime.run_blocking(std::move(give_back));
}

// The record's folder as the engine has it; none when the engine cannot be asked.
Task<std::optional<EngineFolderState>> engine_folder(SyncthingManager& st, const std::string& folder_id) {
  try {
    const Json folder = co_await st.request_with_restart(Method::Get, folder_config_path(folder_id));
    EngineFolderState state;
    state.known = folder.is_object();
    if (state.known) {
      state.path = folder.value("path", "");
      state.paused = folder.value("paused", false);
    }
    co_return state;
  } catch (const Failure& failure) {
    if (failure.kind() == FailureKind::NotFound) co_return EngineFolderState{};
    log::warn(log::target::syncthing, "folder {}: its place cannot be read: {}", folder_id, failure.text());
  }
  co_return std::nullopt;
}

std::string set_aside(const std::filesystem::path& home, std::string_view why) {
  const auto aside = set_aside_move_journal(home);
  log::error(log::target::syncthing, "a folder move record not acted on ({}); {}", why,
             aside ? "kept as " + aside->string() : std::string("it could not be moved aside"));
  return std::string(kMoveRecordSetAside);
}

}  // namespace

Task<FinishReport> change_folder_location(SyncthingManager& st, Runtime& runtime, std::string folder_id,
                                          std::string path, LocationProgress progress) {
  const MoveTurn turn;
  const Json folder = co_await st.request_with_restart(Method::Get, folder_config_path(folder_id));
  const std::string current = folder.is_object() ? folder.value("path", "") : "";
  auto look_held = [home = st.home(), current] { return FolderIdentityRecord(home).held_at(current); };
  const bool held = co_await runtime.run_blocking(std::move(look_held));
  auto look = [current, path] { return prepare_new_location(current, path); };
  NewLocation location = co_await runtime.run_blocking(std::move(look));
  Json taken = folder;
  if (held) {
    // Another folder stands at the place, paused by the program: carried with the index, its content would
    // tell the office the files were deleted. The engine joins the office afresh at the chosen place
    // instead, deleting nothing, and runs there.
    if (location.road == IndexRoad::Unchanged) throw Failure(std::string(kLocationFolderReplaced));
    location.road = IndexRoad::Fresh;
    taken["paused"] = false;
    log::info(log::target::syncthing, "folder {}: another folder stood at {}; joins the office afresh at {}",
              folder_id, current, location.place);
  }
  std::exception_ptr failed;
  try {
    co_return co_await take_road(st, runtime, folder_id, taken, location, std::move(progress));
  } catch (...) {
    failed = std::current_exception();
  }
  co_await give_back_if_unused(st, runtime, folder_id, location);
  std::rethrow_exception(failed);
}

Task<std::optional<std::string>> end_interrupted_move(SyncthingManager& st, Runtime& runtime) {
  if (move_under_way.exchange(true)) co_return std::nullopt;  // this run's own move, still going
  struct Release {
    ~Release() { move_under_way = false; }
  } release;
  const std::filesystem::path home = st.home();
  std::optional<MoveJournal> journal;
  std::optional<std::string> unreadable;
  try {
    auto read = [home] { return read_move_journal(home); };
    journal = co_await runtime.run_blocking(std::move(read));
  } catch (const std::exception& e) {
    unreadable = e.what();
  }
  if (unreadable) co_return set_aside(home, *unreadable);
  if (!journal) co_return std::nullopt;

  const auto engine = co_await engine_folder(st, journal->folder_id);
  if (!engine) co_return std::nullopt;  // the engine cannot be asked: the next start tries again
  auto look = [move = std::make_shared<MoveJournal>(*journal)] { return record_facts(*move); };
  const RecordFacts facts = co_await runtime.run_blocking(std::move(look));
  if (const auto fault = record_fault(*journal, *engine, facts)) co_return set_aside(home, *fault);

  const FolderMovePlan& plan = journal->move.plan;
  const bool at_new = same_place(engine->path, plan.to.string());
  if (at_new) {
    std::error_code ec;
    std::filesystem::create_directory(plan.to / kFolderMarker, ec);
    const FinishReport report = co_await finish_move(st, runtime, *journal);
    log::info(log::target::syncthing, "an interrupted move to {} was finished ({} carried, {} kept)",
              plan.to.string(), report.carried, report.kept);
    remove_move_journal(home);
    co_await resume_if(st, journal->folder_id, journal->ran_before);
    co_return fmt::format(fmt::runtime(kInterruptedMoveFinished), unicode::utf8_lossy(plan.to.string()));
  }
  auto undo = [copy = plan] { return undo_folder_move(copy); };
  const bool back = co_await runtime.run_long(std::move(undo));
  if (!back) {
    log::error(log::target::syncthing, "an interrupted move from {} to {} could not be undone",
               plan.from.string(), plan.to.string());
    co_return fmt::format(fmt::runtime(kInterruptedMoveApart), unicode::utf8_lossy(plan.from.string()),
                          unicode::utf8_lossy(plan.to.string()));
  }
  log::info(log::target::syncthing, "an interrupted move from {} was undone", plan.from.string());
  remove_move_journal(home);
  co_await resume_if(st, journal->folder_id, journal->ran_before);
  co_return fmt::format(fmt::runtime(kInterruptedMoveUndone), unicode::utf8_lossy(plan.from.string()));
}

}  // namespace durnavel::syncthing
