#include "syncthing/folder_move.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "base/unique_fd.hpp"
#include "syncthing/folder_location.hpp"
#include "syncthing/move_files.hpp"

namespace durnavel::syncthing {

namespace fs = std::filesystem;
using namespace move_files;

namespace {

// A file this big tells its bytes as they are copied, not only once it is done.
constexpr std::int64_t kBigFile = std::int64_t{8} << 20;

// The ignore list, read through at once with buffers of its own size: it is small.
bool same_small_file(const fs::path& a, const fs::path& b, off_t size) {
  CompareBuffers buffers(static_cast<std::size_t>(std::clamp<off_t>(size + 1, 1, off_t{1} << 20)));
  return same_bytes(a, b, buffers);
}

Failure name_taken(const fs::path& relative) {
  return Failure(fmt::format(fmt::runtime(kMoveNameTaken), unicode::utf8_lossy(relative.string())));
}

// What an entry carries: every file and link below it, and their bytes.
struct Carried {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};
void count_entry(const fs::path& path, const struct stat& info, Carried& count) {
  if (!S_ISDIR(info.st_mode)) {
    ++count.files;
    if (S_ISREG(info.st_mode)) count.bytes += static_cast<std::uint64_t>(info.st_size);
    return;
  }
  for (const auto& name : names_in(path)) {
    struct stat child {};
    if (stat_of(path / name, child) && is_document(child)) count_entry(path / name, child, count);
  }
}
// `unsure` gets the steps of files both places hold with the same size: only reading both tells whether
// they are the same, which is left until every name is known, so that it can be told how far it is.
void plan_into(const fs::path& relative, FolderMovePlan& plan, std::vector<std::size_t>& unsure) {
  const bool top = relative.empty();
  for (const auto& name : names_in(plan.from / relative)) {
    if (top && name == kFolderMarker) continue;
    const auto path = relative / name;
    const auto source = plan.from / path;
    const auto target = plan.to / path;
    struct stat a {
    }, b{};
    if (!stat_of(source, a)) fail("stat", source);
    if (!is_document(a)) continue;
    if (!stat_of(target, b)) {
      if (errno != ENOENT) fail("stat", target);
      Carried count;
      count_entry(source, a, count);
      plan.steps.push_back({FolderMoveStep::Kind::Place, path, stamp_of(a), 0, count.files, count.bytes});
      plan.files += count.files;
      plan.bytes += count.bytes;
    } else if (S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode)) {
      plan_into(path, plan, unsure);
    } else if (S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_size == b.st_size &&
               !(top && name == kIgnoreFile)) {
      unsure.push_back(plan.steps.size());
      plan.steps.push_back({FolderMoveStep::Kind::Same, path, stamp_of(a), nanoseconds(b.st_mtim)});
    } else if ((S_ISLNK(a.st_mode) && S_ISLNK(b.st_mode) && link_target(source) == link_target(target)) ||
               (S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_size == b.st_size &&
                same_small_file(source, target, a.st_size))) {
      plan.steps.push_back({FolderMoveStep::Kind::Same, path, stamp_of(a), nanoseconds(b.st_mtim)});
    } else if (top && name == kIgnoreFile) {
      // The new place's own list is the user's file: it stays, and rules there.
      log::info(log::target::syncthing, "{} keeps its own ignore list; the old one stays at {}",
                plan.to.string(), plan.from.string());
    } else {
      throw name_taken(path);
    }
  }
}

bool same_device(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The work of carrying entries across file systems while the folder is paused, with its counts.
class Copier {
 public:
  Copier(const FolderMovePlan& plan, std::vector<CopiedFile>* copied, MoveProgress progress)
      : plan_(plan), copied_(copied), progress_(std::move(progress)) {
    count_.total = plan.files;
    count_.bytes_total = plan.bytes;
  }

  void tell() {
    if (progress_) progress_(count_);
  }

  // Copies the entry at `path` (absent at the new place) under a temporary name, then gives it its name
  // without replacing anything: a copy never stands under a document's name until it is whole.
  void place(const fs::path& path) {
    const auto target = plan_.to / path;
    const auto temporary = temporary_name(target);
    std::error_code ec;
    fs::remove_all(temporary, ec);  // a leftover of a move that stopped
    copy(path, plan_.from / path, temporary);
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      const int error = errno;
      fs::remove_all(temporary, ec);
      fail("move", target, error);
    }
  }

 private:
  void copy(const fs::path& path, const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (!stat_of(from, info)) fail("stat", from);
    if (S_ISDIR(info.st_mode)) {
      if (::mkdir(to.c_str(), S_IRWXU) != 0) fail("create", to);
      for (const auto& name : names_in(from)) {
        struct stat child {};
        if (!stat_of(from / name, child)) fail("stat", from / name);
        if (is_document(child)) copy(path / name, from / name, to / name);
      }
      if (::chmod(to.c_str(), info.st_mode & 07777) != 0) fail("chmod", to);
      set_times(to, info);
    } else if (S_ISLNK(info.st_mode)) {
      if (::symlink(link_target(from).c_str(), to.c_str()) != 0) fail("create", to);
      set_times(to, info);
      done(path, info);
    } else if (S_ISREG(info.st_mode)) {
      // A big file tells its bytes as they go.
      const std::uint64_t before = count_.bytes_done;
      auto heard = [&](std::uint64_t bytes) {
        count_.bytes_done = before + bytes;
        tell();
      };
      const bool big = info.st_size >= kBigFile && progress_;
      const struct stat copied = copy_checked(from, to, buffers_, big ? CopiedBytes(heard) : CopiedBytes{});
      count_.bytes_done = before + static_cast<std::uint64_t>(copied.st_size);
      done(path, copied);
    }
  }

  void done(const fs::path& path, const struct stat& info) {
    if (copied_) copied_->push_back({path, stamp_of(info)});
    ++count_.done;
    tell();
  }

  const FolderMovePlan& plan_;
  std::vector<CopiedFile>* copied_;
  MoveProgress progress_;
  MoveCount count_;
  CompareBuffers buffers_;
};

// The engine's marker: an empty folder.
void remove_marker(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder / kFolderMarker, ec);
  if (ec) fail("remove", folder / kFolderMarker, ec.value());
}
bool make_marker(const fs::path& folder) {
  return ::mkdir((folder / kFolderMarker).c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

// Gives a file the new place already holds the old one's times, so the index describes it as it is.
void touch_same(const FolderMovePlan& plan, const FolderMoveStep& step) {
  struct stat source {};
  if (!stat_of(plan.from / step.path, source)) fail("stat", plan.from / step.path);
  set_times(plan.to / step.path, source);
}

void carry_out(FolderMove& move, const MoveProgress& progress) {
  const FolderMovePlan& plan = move.plan;
  if (plan.from_had_marker) remove_marker(plan.from);
  if (plan.to_had_marker) remove_marker(plan.to);
  // What a move that stopped without its record left here would otherwise reach the office.
  if (const auto cleared = clear_move_leftovers(plan.to))
    log::info(log::target::syncthing, "{}: cleared {} leftovers of an earlier move", plan.to.string(),
              cleared);
  Copier copier(plan, &move.copied, progress);
  copier.tell();
  MoveCount renamed{0, plan.files, 0, plan.bytes};
  for (const auto& step : plan.steps) {
    if (step.kind == FolderMoveStep::Kind::Same) {
      touch_same(plan, step);
    } else if (plan.renames) {
      // Never over an entry that appeared there meanwhile.
      const auto source = plan.from / step.path;
      if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, (plan.to / step.path).c_str(), RENAME_NOREPLACE) !=
          0)
        fail("move", source);
      renamed.done += step.files;
      renamed.bytes_done += step.bytes;
      if (progress) progress(renamed);
    } else {
      copier.place(step.path);
    }
  }
  if (!plan.renames) {
    // The copies are on disk before any original is removed.
    const UniqueFd target{::open(plan.to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (target.get() < 0 || ::syncfs(target.get()) != 0) fail("sync", plan.to);
  }
  if (!make_marker(plan.to)) fail("create", plan.to / kFolderMarker);
}

// Removes what of `copy` (an entry at the new place) is a copy of `original` at the old place: files and
// links that still match theirs, then folders left empty. Answers whether all of it went.
bool remove_copy(const fs::path& copy, const fs::path& original) noexcept {
  struct stat c {
  }, o{};
  if (!stat_of(copy, c)) return true;
  if (!stat_of(original, o)) return false;
  if (S_ISDIR(c.st_mode) && S_ISDIR(o.st_mode)) {
    bool all = true;
    std::error_code ec;
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(copy, ec)) names.push_back(entry.path().filename());
    if (ec) return false;
    for (const auto& name : names) all = remove_copy(copy / name, original / name) && all;
    return ::rmdir(copy.c_str()) == 0 && all;
  }
  const bool same = (S_ISREG(c.st_mode) && S_ISREG(o.st_mode) && c.st_size == o.st_size &&
                     nanoseconds(c.st_mtim) == nanoseconds(o.st_mtim)) ||
                    (S_ISLNK(c.st_mode) && S_ISLNK(o.st_mode) && same_link(copy, original));
  return same && ::unlink(copy.c_str()) == 0;
}

}  // namespace

PlaceId place_id(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return {};
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileStamp stamp_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
          nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

FolderMovePlan plan_folder_move(const fs::path& from, const fs::path& to, const MoveProgress& comparing) {
  FolderMovePlan plan;
  plan.from = from;
  plan.to = to;
  plan.renames = same_device(from, to);
  plan.from_place = place_id(from);
  plan.to_place = place_id(to);
  plan.from_had_marker = present(from / kFolderMarker);
  plan.to_had_marker = present(to / kFolderMarker);
  std::vector<std::size_t> unsure;
  try {
    plan_into({}, plan, unsure);
    const std::size_t total = unsure.size();
    if (total > 0 && comparing) comparing({0, total});
    CompareBuffers buffers;
    for (std::size_t done = 0; done < total; ++done) {
      const auto& step = plan.steps[unsure[done]];
      if (!same_bytes(from / step.path, to / step.path, buffers)) throw name_taken(step.path);
      if (comparing) comparing({done + 1, total});
    }
  } catch (const SystemFailure& e) {
    log::warn(log::target::syncthing, "planning the move of {} to {}: {}", from.string(), to.string(),
              e.what());
    throw Failure(fmt::format(fmt::runtime(kMoveNotPlanned), move_cause(e.error)));
  }
  return plan;
}

std::string_view move_cause(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return kCauseNoPermission;
    case ENOSPC:
    case EDQUOT:
      return kCauseDiskFull;
    case EROFS:
      return kCauseReadOnly;
    case ENAMETOOLONG:
      return kCauseNameTooLong;
    case EEXIST:
    case ENOTEMPTY:
      return kCauseTaken;
    default:
      return kCauseOther;
  }
}

Failure move_stopped(bool back, std::string_view cause, const fs::path& from, const fs::path& to) {
  if (back) return Failure(fmt::format(fmt::runtime(kMoveUndone), cause), FailureKind::MoveStopped);
  return Failure(fmt::format(fmt::runtime(kMoveHalfDone), cause, unicode::utf8_lossy(from.string()),
                             unicode::utf8_lossy(to.string())),
                 FailureKind::MoveStopped);
}

FolderMove move_folder_content(FolderMovePlan plan, const MoveProgress& progress) {
  FolderMove move;
  move.plan = std::move(plan);
  const auto& from = move.plan.from;
  const auto& to = move.plan.to;
  try {
    carry_out(move, progress);
  } catch (const std::exception& stopped) {
    log::warn(log::target::syncthing, "moving {} to {} stopped: {}", from.string(), to.string(),
              stopped.what());
    const auto* system = dynamic_cast<const SystemFailure*>(&stopped);
    throw move_stopped(undo_folder_move(move.plan), move_cause(system ? system->error : 0), from, to);
  }
  log::info(log::target::syncthing, "moved the folder's content from {} to {}: {} files", from.string(),
            to.string(), move.plan.files);
  return move;
}

bool undo_folder_move(const FolderMovePlan& plan) noexcept {
  bool whole = true;
  std::error_code ec;
  fs::remove_all(plan.to / kFolderMarker, ec);
  for (auto it = plan.steps.rbegin(); it != plan.steps.rend(); ++it) {
    const auto source = plan.from / it->path;
    const auto target = plan.to / it->path;
    bool back = true;
    struct stat there {};
    if (it->kind == FolderMoveStep::Kind::Same) {
      // Its time back, where it still has the one the move gave it.
      struct stat original {};
      if (stat_of(target, there) && stat_of(source, original) &&
          nanoseconds(there.st_mtim) == nanoseconds(original.st_mtim)) {
        const struct timespec times[2] = {
            {0, UTIME_OMIT}, {it->target_mtime_ns / 1'000'000'000, it->target_mtime_ns % 1'000'000'000}};
        ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
      }
    } else if (plan.renames) {
      // Only the very entry the move renamed goes back, and never over one made at the old place since.
      if (stat_of(target, there) && there.st_ino == it->source.ino)
        back = ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, source.c_str(), RENAME_NOREPLACE) == 0;
    } else {
      // The original was never touched, so it is back already: only what is still its copy goes, and
      // anything else found there stays (not ours to remove).
      fs::remove_all(temporary_name(target), ec);
      if (!remove_copy(target, source))
        log::warn(log::target::syncthing, "{} stays at the new place: it is not the move's copy",
                  target.string());
    }
    if (!back) {
      whole = false;
      log::error(log::target::syncthing, "could not put {} back at {}", target.string(), source.string());
    }
  }
  if (!whole) return false;
  // Everything is where it was: the markers too.
  if (plan.to_had_marker) make_marker(plan.to);
  return !plan.from_had_marker || make_marker(plan.from);
}

}  // namespace durnavel::syncthing
