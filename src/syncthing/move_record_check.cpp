#include "syncthing/move_record_check.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include "syncthing/engine_config.hpp"
#include "syncthing/move_files.hpp"

namespace durnavel::syncthing {

namespace fs = std::filesystem;

namespace {

bool inside(const fs::path& inner, const fs::path& outer) {
  const auto a = inner.lexically_normal();
  const auto b = outer.lexically_normal();
  auto ia = a.begin();
  for (auto ib = b.begin(); ib != b.end(); ++ib, ++ia) {
    if (ib->empty()) continue;  // a trailing separator
    if (ia == a.end() || *ia != *ib) return false;
  }
  return true;
}

bool folder_at(const fs::path& path, PlaceId& id) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

std::optional<std::uint64_t> inode_at(const fs::path& path) {
  struct stat info {};
  if (!move_files::stat_of(path, info)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_ino);
}

bool same_copy_at(const fs::path& path, const FileStamp& source) {
  struct stat info {};
  return move_files::stat_of(path, info) && info.st_size == source.size &&
         move_files::nanoseconds(info.st_mtim) == source.mtime_ns;
}

}  // namespace

std::optional<std::string> record_fault(const MoveJournal& journal, const EngineFolderState& engine,
                                        const RecordFacts& facts) {
  const FolderMovePlan& plan = journal.move.plan;
  if (!engine.known) return fmt::format("the engine has no folder {}", journal.folder_id);
  if (!engine.paused) return std::string("the folder is syncing: a stopped move leaves it paused");
  const bool at_from = same_place(engine.path, plan.from.string());
  const bool at_to = same_place(engine.path, plan.to.string());
  if (!at_from && !at_to) return fmt::format("the engine works at {}, neither of its places", engine.path);
  if (at_to && !journal.carried)
    return std::string("the engine works at the new place before anything arrived there");
  if (inside(plan.from, plan.to) || inside(plan.to, plan.from))
    return std::string("its places hold each other");
  if (!facts.from_is_folder || !facts.to_is_folder) return std::string("a place is no folder any more");
  const PlaceId unknown{};
  if ((plan.from_place != unknown && plan.from_place != facts.from_now) ||
      (plan.to_place != unknown && plan.to_place != facts.to_now))
    return std::string("a place is another folder than the one the move saw");
  if (facts.contradicted > 0 || (facts.listed > 0 && facts.confirmed == 0))
    return fmt::format("what it says was carried is not there ({} of {} found, {} other files)",
                       facts.confirmed, facts.listed, facts.contradicted);
  return std::nullopt;
}

RecordFacts record_facts(const MoveJournal& journal) noexcept {
  const FolderMovePlan& plan = journal.move.plan;
  RecordFacts facts;
  facts.from_is_folder = folder_at(plan.from, facts.from_now);
  facts.to_is_folder = folder_at(plan.to, facts.to_now);
  if (!facts.from_is_folder || !facts.to_is_folder) return facts;
  for (const auto& step : plan.steps) {
    if (step.kind != FolderMoveStep::Kind::Place) continue;
    ++facts.listed;
    const auto old_one = inode_at(plan.from / step.path);
    if (!plan.renames) {
      // A copy leaves its original where it is until the finish; an editor saving by rename gives it another
      // inode, which says nothing either way.
      if (old_one == step.source.ino) ++facts.confirmed;
      continue;
    }
    // Renamed, it is the very same entry: at the new place once carried, at either before.
    const auto new_one = inode_at(plan.to / step.path);
    if (new_one == step.source.ino || (!journal.carried && old_one == step.source.ino))
      ++facts.confirmed;
    else if (old_one || new_one)
      ++facts.contradicted;
  }
  for (const auto& copied : journal.move.copied) {
    ++facts.listed;
    if (same_copy_at(plan.to / copied.path, copied.source) ||
        inode_at(plan.from / copied.path) == copied.source.ino)
      ++facts.confirmed;
  }
  return facts;
}

}  // namespace durnavel::syncthing
