#include "syncthing/folder_move.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "syncthing/folder_location.hpp"

namespace durnavel::syncthing {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 1 << 20;

// A system call's failure, for the log and inside the user's text.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int error = errno) {
  throw Failure(fmt::format("{} {}: {}", what, path.string(), std::strerror(error)));
}

bool stat_of(const fs::path& path, struct stat& info) { return ::lstat(path.c_str(), &info) == 0; }

// Closes a descriptor when its scope ends.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

int open_or_fail(const fs::path& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) fail("open", path);
  return fd;
}

// Reads up to `size` bytes, fewer only at the end of the file.
std::size_t read_full(int fd, char* buffer, std::size_t size, const fs::path& path) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("read", path);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  Fd fa{open_or_fail(a, O_RDONLY)};
  Fd fb{open_or_fail(b, O_RDONLY)};
  std::vector<char> ba(kChunk), bb(kChunk);
  for (;;) {
    const auto na = read_full(fa.fd, ba.data(), kChunk, a);
    const auto nb = read_full(fb.fd, bb.data(), kChunk, b);
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
    if (na < kChunk) return true;
  }
}

std::string link_target(const fs::path& link) {
  std::error_code ec;
  const auto target = fs::read_symlink(link, ec);
  if (ec) fail("readlink", link, ec.value());
  return target.string();
}

// Whether the new place's entry holds what the old one holds.
bool same_content(const fs::path& from, const struct stat& a, const fs::path& to, const struct stat& b) {
  if (S_ISREG(a.st_mode) && S_ISREG(b.st_mode)) return a.st_size == b.st_size && same_bytes(from, to);
  if (S_ISLNK(a.st_mode) && S_ISLNK(b.st_mode)) return link_target(from) == link_target(to);
  return false;
}

Failure name_taken(const fs::path& source, const fs::path& root) {
  return Failure(fmt::format(fmt::runtime(kMoveNameTaken), fs::relative(source, root).string()));
}

bool is_document(const struct stat& info) {
  return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode);
}

// `unsure` gets the steps of files both places hold with the same size: only reading both tells whether
// they are the same, which is left until every name is known, so that it can be told how far it is.
void plan_into(const fs::path& from, const fs::path& to, const fs::path& root, FolderMovePlan& plan,
               std::vector<std::size_t>& unsure) {
  std::error_code ec;
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(from, ec)) names.push_back(entry.path().filename());
  if (ec) fail("list", from, ec.value());
  std::sort(names.begin(), names.end());
  const bool top = from == root;
  for (const auto& name : names) {
    if (top && name == kFolderMarker) continue;
    const auto source = from / name;
    const auto target = to / name;
    struct stat a {
    }, b{};
    if (!stat_of(source, a)) fail("stat", source);
    if (!is_document(a)) continue;
    if (!stat_of(target, b)) {
      if (errno != ENOENT) fail("stat", target);
      plan.steps.push_back({FolderMoveStep::Kind::Place, source, target});
    } else if (S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode)) {
      plan_into(source, target, root, plan, unsure);
      plan.merged.push_back(source);
    } else if (S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_size == b.st_size &&
               !(top && name == kIgnoreFile)) {
      unsure.push_back(plan.steps.size());
      plan.steps.push_back({FolderMoveStep::Kind::Same, source, target});
    } else if (same_content(source, a, target, b)) {
      plan.steps.push_back({FolderMoveStep::Kind::Same, source, target});
    } else if (top && name == kIgnoreFile) {
      // The new place's own list is the user's file: it stays, and rules there.
      log::info(log::target::syncthing, "{} keeps its own ignore list; the old one stays at {}", to.string(),
                from.string());
    } else {
      throw name_taken(source, root);
    }
  }
}

void set_times(const fs::path& path, const struct stat& info) {
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) fail("set times of", path);
}

// Writes `from`'s content into `out`, freshly made at `to`, then reads both back and compares them.
void copy_file_checked(const fs::path& from, Fd out, const fs::path& to, const struct stat& info) {
  {
    Fd in{open_or_fail(from, O_RDONLY)};
    std::vector<char> buffer(kChunk);
    for (;;) {
      const auto n = read_full(in.fd, buffer.data(), kChunk, from);
      for (std::size_t put = 0; put < n;) {
        const ssize_t w = ::write(out.fd, buffer.data() + put, n - put);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) fail("write", to);
        put += static_cast<std::size_t>(w);
      }
      if (n < kChunk) break;
    }
    if (::fchmod(out.fd, info.st_mode & 07777) != 0) fail("chmod", to);
    if (::close(out.fd) != 0) fail("write", to);
    out.fd = -1;
  }
  set_times(to, info);
  struct stat copy {};
  if (!stat_of(to, copy) || copy.st_size != info.st_size || !same_bytes(from, to))
    throw Failure(fmt::format("copy of {} differs from the original", from.string()));
}

// Copies `from` (absent at `to`) with its content, modes and times. `made` is called once the top entry
// exists at `to`, so that a copy that stops half-way is removed again.
void copy_entry(const fs::path& from, const fs::path& to, const std::function<void()>& made) {
  struct stat info {};
  if (!stat_of(from, info)) fail("stat", from);
  if (S_ISDIR(info.st_mode)) {
    if (::mkdir(to.c_str(), S_IRWXU) != 0) fail("create", to);
    if (made) made();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
      struct stat child {};
      if (!stat_of(entry.path(), child)) fail("stat", entry.path());
      if (is_document(child)) copy_entry(entry.path(), to / entry.path().filename(), {});
    }
    if (ec) fail("list", from, ec.value());
    if (::chmod(to.c_str(), info.st_mode & 07777) != 0) fail("chmod", to);
    set_times(to, info);
  } else if (S_ISLNK(info.st_mode)) {
    if (::symlink(link_target(from).c_str(), to.c_str()) != 0) fail("create", to);
    if (made) made();
    set_times(to, info);
  } else {
    // Made exclusively: a file that appeared there meanwhile is never overwritten, nor removed after.
    Fd out{open_or_fail(to, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR)};
    if (made) made();
    copy_file_checked(from, std::move(out), to, info);
  }
}

bool same_device(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The engine's marker: an empty folder.
void remove_marker(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder / kFolderMarker, ec);
  if (ec) fail("remove", folder / kFolderMarker, ec.value());
}
bool make_marker(const fs::path& folder) {
  return ::mkdir((folder / kFolderMarker).c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

void carry_out(FolderMove& move, const MoveProgress& progress) {
  const bool renames = same_device(move.from, move.to);
  const std::size_t total = move.plan.steps.size();
  std::size_t done = 0;
  if (progress) progress(done, total);
  if (move.from_had_marker) remove_marker(move.from);
  if (move.to_had_marker) remove_marker(move.to);
  for (const auto& step : move.plan.steps) {
    if (step.kind == FolderMoveStep::Kind::Same) {
      struct stat before {
      }, source{};
      if (!stat_of(step.to, before)) fail("stat", step.to);
      if (!stat_of(step.from, source)) fail("stat", step.from);
      move.done.push_back(
          {FolderMove::Done::Kind::Touched, step.from, step.to, {before.st_atim, before.st_mtim}});
      set_times(step.to, source);
    } else if (renames) {
      // Never over an entry that appeared there meanwhile.
      if (::renameat2(AT_FDCWD, step.from.c_str(), AT_FDCWD, step.to.c_str(), RENAME_NOREPLACE) != 0)
        fail("move", step.from);
      move.done.push_back({FolderMove::Done::Kind::Renamed, step.from, step.to});
    } else {
      copy_entry(step.from, step.to, [&] {
        move.done.push_back({FolderMove::Done::Kind::Copied, step.from, step.to});
      });
    }
    if (progress) progress(++done, total);
  }
  if (!renames) {
    // The copies are on disk before any original is removed.
    Fd target{open_or_fail(move.to, O_RDONLY | O_DIRECTORY)};
    if (::syncfs(target.fd) != 0) fail("sync", move.to);
  }
  if (!make_marker(move.to)) fail("create", move.to / kFolderMarker);
}

}  // namespace

FolderMovePlan plan_folder_move(const fs::path& from, const fs::path& to, const MoveProgress& comparing) {
  FolderMovePlan plan;
  std::vector<std::size_t> unsure;
  plan_into(from, to, from, plan, unsure);
  const std::size_t total = unsure.size();
  if (total > 0 && comparing) comparing(0, total);
  for (std::size_t done = 0; done < total; ++done) {
    const auto& step = plan.steps[unsure[done]];
    if (!same_bytes(step.from, step.to)) throw name_taken(step.from, from);
    if (comparing) comparing(done + 1, total);
  }
  return plan;
}

Failure move_stopped(bool back, std::string_view reason, const fs::path& from, const fs::path& to) {
  if (back) return Failure(fmt::format(fmt::runtime(kMoveUndone), reason), FailureKind::MoveStopped);
  return Failure(fmt::format(fmt::runtime(kMoveHalfDone), reason, from.string(), to.string()),
                 FailureKind::MoveStopped);
}

FolderMove move_folder_content(const fs::path& from, const fs::path& to, FolderMovePlan plan,
                               const MoveProgress& progress) {
  FolderMove move;
  move.from = from;
  move.to = to;
  move.plan = std::move(plan);
  std::error_code ec;
  move.from_had_marker = fs::exists(from / kFolderMarker, ec);
  move.to_had_marker = fs::exists(to / kFolderMarker, ec);
  try {
    carry_out(move, progress);
  } catch (const std::exception& stopped) {
    log::warn(log::target::syncthing, "moving {} to {} stopped: {}", from.string(), to.string(),
              stopped.what());
    throw move_stopped(undo_folder_move(move), stopped.what(), from, to);
  }
  log::info(log::target::syncthing, "moved the folder's content from {} to {}: {} entries", from.string(),
            to.string(), move.plan.steps.size());
  return move;
}

bool undo_folder_move(FolderMove& move) noexcept {
  bool whole = true;
  std::error_code ec;
  fs::remove(move.to / kFolderMarker, ec);
  for (auto it = move.done.rbegin(); it != move.done.rend(); ++it) {
    bool back = true;
    switch (it->kind) {
      case FolderMove::Done::Kind::Renamed:
        back = ::renameat2(AT_FDCWD, it->to.c_str(), AT_FDCWD, it->from.c_str(), RENAME_NOREPLACE) == 0;
        break;
      case FolderMove::Done::Kind::Copied:
        // The original was never touched: only the copy goes.
        fs::remove_all(it->to, ec);
        back = !ec;
        break;
      case FolderMove::Done::Kind::Touched:
        back = ::utimensat(AT_FDCWD, it->to.c_str(), it->times, AT_SYMLINK_NOFOLLOW) == 0;
        break;
    }
    if (!back) {
      whole = false;
      log::error(log::target::syncthing, "could not put {} back at {}", it->to.string(), it->from.string());
    }
  }
  move.done.clear();
  if (!whole) return false;
  // Everything is where it was: the markers too.
  if (move.to_had_marker) make_marker(move.to);
  return !move.from_had_marker || make_marker(move.from);
}

void finish_folder_move(const FolderMove& move) noexcept {
  std::size_t left = 0;
  std::error_code ec;
  for (const auto& done : move.done) {
    if (done.kind == FolderMove::Done::Kind::Renamed) continue;
    if (done.kind == FolderMove::Done::Kind::Copied)
      fs::remove_all(done.from, ec);
    else
      fs::remove(done.from, ec);
    if (ec) ++left;
  }
  // Deepest first: the plan lists a folder after the ones inside it.
  for (const auto& folder : move.plan.merged) {
    if (!fs::remove(folder, ec) || ec) ++left;
  }
  if (left > 0)
    log::warn(log::target::syncthing, "{}: {} moved entries could not be removed from the old place",
              move.from.string(), left);
}

}  // namespace durnavel::syncthing
