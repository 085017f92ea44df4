#include "syncthing/move_finish.hpp"

#include <fcntl.h>

#include <set>
#include <string>
#include <system_error>
#include <unordered_map>

#include "base/log.hpp"
#include "syncthing/folder_location.hpp"
#include "syncthing/move_files.hpp"

namespace durnavel::syncthing {

namespace fs = std::filesystem;
using namespace move_files;

namespace {

// A writer that never stops could keep the finish going for ever: past this many rounds, what is new stays.
constexpr int kMostRounds = 8;
// The log names this many of the documents that stay at the old place, then counts the rest.
constexpr std::size_t kKeptNamed = 20;

// The new place's entry is still the move's copy of `carried` (a copy has its original's size and time).
bool is_ours(const struct stat& there, const FileStamp& carried) {
  return (S_ISREG(there.st_mode) || S_ISLNK(there.st_mode)) && there.st_size == carried.size &&
         nanoseconds(there.st_mtim) == carried.mtime_ns;
}

class Finisher {
 public:
  explicit Finisher(const FolderMove& move) : plan_(move.plan) {
    for (const auto& copied : move.copied) ours_[copied.path.string()] = copied.source;
    for (const auto& step : plan_.steps)
      if (step.kind == FolderMoveStep::Kind::Same) ours_[step.path.string()] = step.source;
    recorded_ = ours_;
  }

  // One round through the old place; answers whether it carried or made anything.
  bool round() {
    moved_ = false;
    walk({});
    return moved_;
  }

  FinishReport report() {
    report_.carried = counted_.size() + carried_in_folders_;
    report_.kept = 0;
    count_left({});
    return report_;
  }

 private:
  void walk(const fs::path& relative) {
    const bool top = relative.empty();
    std::vector<fs::path> names;
    try {
      names = names_in(plan_.from / relative);
    } catch (const std::exception& e) {
      log::warn(log::target::syncthing, "finishing the move: {}", e.what());
      return;
    }
    for (auto name : names) {
      if (top && name == kFolderMarker) continue;
      if (is_holding_name(name) && !take_back_held(relative, name)) continue;
      const auto path = relative / name;
      try {
        one(path);
      } catch (const std::exception& e) {
        log::warn(log::target::syncthing, "finishing the move: {} stays for now: {}",
                  (plan_.from / path).string(), e.what());
      }
    }
  }

  // A file the finish held aside to look at once more before it went, left so when the program ended. One the
  // move carried (its copy, or a newer one, at the new place) goes as it was about to; anything else gets its
  // name back (`name` becomes it) and goes the common road, or stays where a new file took its name.
  bool take_back_held(const fs::path& relative, fs::path& name) {
    const auto original = held_original(name);
    if (!original) return false;
    const auto held = plan_.from / relative / name;
    const auto path = relative / *original;
    struct stat h {
    }, there{};
    if (stat_of(held, h) && stat_of(plan_.to / path, there) && was_carried(path, h)) {
      ::unlink(held.c_str());
      return false;
    }
    if (::renameat2(AT_FDCWD, held.c_str(), AT_FDCWD, (plan_.from / path).c_str(), RENAME_NOREPLACE) != 0)
      return false;
    name = *original;
    return true;
  }

  bool was_carried(const fs::path& path, const struct stat& file) const {
    const auto same = [&](const std::unordered_map<std::string, FileStamp>& stamps) {
      const auto found = stamps.find(path.string());
      return found != stamps.end() && found->second.ino == file.st_ino &&
             found->second.size == file.st_size && found->second.mtime_ns == nanoseconds(file.st_mtim);
    };
    return same(recorded_) || same(ours_);
  }

  void one(const fs::path& path) {
    const auto source = plan_.from / path;
    const auto target = plan_.to / path;
    struct stat a {
    }, b{};
    if (!stat_of(source, a) || !is_document(a)) return;
    const bool taken = stat_of(target, b);
    if (S_ISDIR(a.st_mode)) {
      folder(path, a, taken ? &b : nullptr);
      return;
    }
    if (!taken) {
      carry(path, a, false);
      return;
    }
    const auto mine = ours_.find(path.string());
    if (mine == ours_.end() || !is_ours(b, mine->second)) return;  // the new place's own: it stays
    if (remove_if_unchanged(source, mine->second)) return;
    if (S_ISREG(a.st_mode) && S_ISREG(b.st_mode)) carry(path, a, true);
  }

  void folder(const fs::path& path, const struct stat& a, const struct stat* there) {
    const auto source = plan_.from / path;
    const auto target = plan_.to / path;
    if (!there && plan_.renames) {
      // One rename carries the folder and everything in it, also what is being written into it.
      const std::size_t files = files_below(source);
      if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        fail("move", source);
      moved_ = true;
      carried_in_folders_ += files;
      return;
    }
    bool made = false;
    if (!there) {
      if (::mkdir(target.c_str(), S_IRWXU) != 0) fail("create", target);
      made = moved_ = true;
    } else if (!S_ISDIR(there->st_mode)) {
      return;  // the new place holds the name with something else: it stays, and is counted at the end
    }
    walk(path);
    if (made) {
      const struct timespec times[2] = {a.st_atim, a.st_mtim};
      ::chmod(target.c_str(), a.st_mode & 07777);
      ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    ::rmdir(source.c_str());  // only once empty
  }

  // Carries the file or link at `path` to the new place: where the name is free there, or over the move's
  // own copy (`over`). The original goes only while it is still what was carried.
  void carry(const fs::path& path, const struct stat& a, bool over) {
    const auto source = plan_.from / path;
    const auto target = plan_.to / path;
    if (plan_.renames) {
      const int done =
          over ? ::rename(source.c_str(), target.c_str())
               : ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
      if (done != 0) fail("move", source);
      ours_[path.string()] = stamp_of(a);
      count_new(path);
      return;
    }
    const auto temporary = temporary_name(target);
    std::error_code ec;
    fs::remove_all(temporary, ec);
    struct stat copied = a;
    try {
      if (S_ISLNK(a.st_mode)) {
        if (::symlink(link_target(source).c_str(), temporary.c_str()) != 0) fail("create", temporary);
        set_times(temporary, a);
      } else {
        copied = copy_checked(source, temporary, buffers_);
      }
      const int done =
          over ? ::rename(temporary.c_str(), target.c_str())
               : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
      if (done != 0) fail("move", target);
    } catch (...) {
      fs::remove(temporary, ec);
      throw;
    }
    ours_[path.string()] = stamp_of(copied);
    count_new(path);
    remove_if_unchanged(source, stamp_of(copied));
  }

  // A file carried again in a later round is counted once.
  void count_new(const fs::path& path) {
    moved_ = true;
    counted_.insert(path.string());
  }

  // Removes the original only while it is what the move carried: anything written to it since, or a rename
  // over it, changed its stamp. A hard link's other names see the change time the removal itself gave them.
  bool remove_if_unchanged(const fs::path& original, const FileStamp& carried) {
    struct stat now {};
    if (!stat_of(original, now)) return false;
    const FileStamp stamp = stamp_of(now);
    const auto relinked = relinked_.find(stamp.ino);
    const bool unchanged =
        stamp == carried || (relinked != relinked_.end() && stamp == relinked->second &&
                             FileStamp{carried.ino, carried.size, carried.mtime_ns, stamp.ctime_ns} == stamp);
    struct stat after {};
    if (!unchanged || !remove_if_still(original, now, &after)) return false;
    if (now.st_nlink > 1 && after.st_ino == now.st_ino) relinked_[stamp.ino] = stamp_of(after);
    return true;
  }

  static std::size_t files_below(const fs::path& folder) {
    std::size_t files = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_symlink(ec) || !it->is_directory(ec)) ++files;
    return std::max<std::size_t>(files, 1);
  }

  // Every document still at the old place, each named in the log (up to a point).
  void count_left(const fs::path& relative) {
    std::vector<fs::path> names;
    try {
      names = names_in(plan_.from / relative);
    } catch (const std::exception&) {
      return;
    }
    for (const auto& name : names) {
      if (relative.empty() && (name == kFolderMarker || name == kIgnoreFile)) continue;
      struct stat info {};
      if (!stat_of(plan_.from / relative / name, info) || !is_document(info)) continue;
      if (S_ISDIR(info.st_mode)) {
        count_left(relative / name);
        continue;
      }
      if (++report_.kept <= kKeptNamed)
        log::warn(log::target::syncthing, "{} stays at the old place: the new place holds the name",
                  (plan_.from / relative / name).string());
    }
  }

  const FolderMovePlan& plan_;
  std::unordered_map<std::string, FileStamp> ours_;      // path: the original as the new place's copy has it
  std::unordered_map<std::string, FileStamp> recorded_;  // the same, as the move's record has it
  std::unordered_map<std::uint64_t, FileStamp> relinked_;
  std::set<std::string> counted_;
  std::size_t carried_in_folders_ = 0;
  CompareBuffers buffers_;
  FinishReport report_;
  bool moved_ = false;
};

}  // namespace

std::vector<CopiedFile> deleted_meanwhile(const FolderMove& move) noexcept {
  std::vector<CopiedFile> deleted;
  const FolderMovePlan& plan = move.plan;
  auto look = [&](const fs::path& path, const FileStamp& carried) {
    struct stat there {};
    if (!present(plan.from / path) && errno == ENOENT && stat_of(plan.to / path, there) &&
        is_ours(there, carried))
      deleted.push_back({path, carried});
  };
  try {
    for (const auto& copied : move.copied) look(copied.path, copied.source);
    for (const auto& step : plan.steps)
      if (step.kind == FolderMoveStep::Kind::Same) look(step.path, step.source);
  } catch (const std::exception& e) {
    log::error(log::target::syncthing, "finishing the move from {}: {}", plan.from.string(), e.what());
  }
  return deleted;
}

std::size_t remove_deleted_copies(const FolderMovePlan& plan,
                                  const std::vector<CopiedFile>& deleted) noexcept {
  std::size_t removed = 0;
  for (const auto& file : deleted) {
    struct stat there {};
    const auto target = plan.to / file.path;
    if (!stat_of(target, there) || !is_ours(there, file.source) || ::unlink(target.c_str()) != 0) continue;
    ++removed;
    // The folders that held it, where the user deleted them too.
    for (auto folder = file.path.parent_path(); !folder.empty(); folder = folder.parent_path())
      if (present(plan.from / folder) || ::rmdir((plan.to / folder).c_str()) != 0) break;
  }
  if (removed > 0)
    log::info(log::target::syncthing,
              "{}: {} documents deleted at the old place during the move, deleted here too", plan.to.string(),
              removed);
  return removed;
}

FinishReport finish_folder_move(const FolderMove& move) noexcept {
  const FolderMovePlan& plan = move.plan;
  FinishReport report;
  try {
    Finisher finisher(move);
    for (int round = 0; round < kMostRounds && finisher.round(); ++round) {
    }
    report = finisher.report();
  } catch (const std::exception& e) {
    log::error(log::target::syncthing, "finishing the move from {}: {}", plan.from.string(), e.what());
  }
  if (report.carried > 0 || report.kept > 0)
    log::warn(log::target::syncthing, "{}: {} files saved during the move carried along, {} kept there",
              plan.from.string(), report.carried, report.kept);
  return report;
}

}  // namespace durnavel::syncthing
