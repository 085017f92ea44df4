#include "syncthing/move_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

#include "base/log.hpp"
#include "base/unique_fd.hpp"

namespace durnavel::syncthing::move_files {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = ".syncthing.";
constexpr std::string_view kTemporarySuffix = ".tmp";

UniqueFd open_or_fail(const fs::path& path, int flags, mode_t mode = 0) {
  UniqueFd fd{::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode)};
  if (fd.get() < 0) fail("open", path);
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

void clear_below(const fs::path& folder, std::size_t& cleared) noexcept {
  std::error_code ec;
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  for (const auto& name : names) {
    const auto path = folder / name;
    struct stat info {};
    if (!stat_of(path, info)) continue;
    if (is_temporary_name(name)) {
      cleared += fs::remove_all(path, ec) > 0 ? 1 : 0;
    } else if (S_ISDIR(info.st_mode)) {
      clear_below(path, cleared);
    }
  }
}

}  // namespace

void fail(const std::string& what, const fs::path& path, int error) {
  throw SystemFailure(fmt::format("{} {}: {}", what, path.string(), std::strerror(error)), error);
}

bool stat_of(const fs::path& path, struct stat& info) { return ::lstat(path.c_str(), &info) == 0; }

bool present(const fs::path& path) {
  struct stat info {};
  return stat_of(path, info);
}

std::int64_t nanoseconds(const struct timespec& t) {
  return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool is_document(const struct stat& info) {
  return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode);
}

std::vector<fs::path> names_in(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  if (ec) fail("list", folder, ec.value());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path temporary_name(const fs::path& target) {
  const std::string name = target.filename().string();
  std::string temporary = fmt::format("{}{}{}", kTemporaryPrefix, name, kTemporarySuffix);
  if (temporary.size() > 255)
    temporary =
        fmt::format("{}{:016x}{}", kTemporaryPrefix, std::hash<std::string>{}(name), kTemporarySuffix);
  return target.parent_path() / temporary;
}

bool is_temporary_name(const fs::path& name) {
  const std::string text = name.filename().string();
  return text.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
         text.starts_with(kTemporaryPrefix) && text.ends_with(kTemporarySuffix);
}

void set_times(const fs::path& path, const struct stat& info) {
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) fail("set times of", path);
}

std::string link_target(const fs::path& link) {
  std::error_code ec;
  const auto target = fs::read_symlink(link, ec);
  if (ec) fail("readlink", link, ec.value());
  return target.string();
}

bool same_link(const fs::path& a, const fs::path& b) noexcept {
  std::error_code ea, eb;
  const auto ta = fs::read_symlink(a, ea);
  const auto tb = fs::read_symlink(b, eb);
  return !ea && !eb && ta == tb;
}

CompareBuffers::CompareBuffers(std::size_t size) : size(size), a(new char[size]), b(new char[size]) {}

bool same_bytes(const fs::path& a, const fs::path& b, CompareBuffers& buffers) {
  const UniqueFd fa = open_or_fail(a, O_RDONLY);
  const UniqueFd fb = open_or_fail(b, O_RDONLY);
  ::posix_fadvise(fa.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  ::posix_fadvise(fb.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  for (;;) {
    const auto na = read_full(fa.get(), buffers.a.get(), buffers.size, a);
    const auto nb = read_full(fb.get(), buffers.b.get(), buffers.size, b);
    if (na != nb || std::memcmp(buffers.a.get(), buffers.b.get(), na) != 0) return false;
    if (na == 0) return true;
  }
}

struct stat copy_checked(const fs::path& from, const fs::path& to, CompareBuffers& buffers,
                         const CopiedBytes& heard) {
  const UniqueFd in = open_or_fail(from, O_RDONLY);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) fail("stat", from);
  {
    UniqueFd out = open_or_fail(to, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (const int error = kernel_copy(in.get(), out.get(), heard)) fail("copy", to, error);
    if (::fchmod(out.get(), info.st_mode & 07777) != 0) fail("chmod", to);
    if (const int error = out.close()) fail("write", to, error);
  }
  set_times(to, info);
  struct stat copy {};
  if (!stat_of(to, copy) || copy.st_size != info.st_size || !same_bytes(from, to, buffers))
    throw SystemFailure(fmt::format("copy of {} differs from the original", from.string()), EIO);
  return info;
}

namespace {

constexpr std::string_view kHoldingPrefix = ".durnavel-finishing.";
constexpr std::string_view kHashedHolding = ".durnavel-finishing.#";

// The name a file has for the moment it is looked at before it goes: one no document has, told apart by the
// file's inode from another held there before. A name too long for it is held under its hash, and cannot be
// told back from it.
fs::path holding_name(const fs::path& original, ino_t ino) {
  const std::string name = original.filename().string();
  std::string held = fmt::format("{}{}.{}", kHoldingPrefix, ino, name);
  if (held.size() > 255)
    held = fmt::format("{}{}.{:016x}", kHashedHolding, ino, std::hash<std::string>{}(name));
  return original.parent_path() / held;
}

bool same_content_stamp(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size && nanoseconds(a.st_mtim) == nanoseconds(b.st_mtim);
}

}  // namespace

bool is_holding_name(const fs::path& name) { return name.filename().string().starts_with(kHoldingPrefix); }

std::optional<fs::path> held_original(const fs::path& name) {
  const std::string text = name.filename().string();
  if (!text.starts_with(kHoldingPrefix) || text.starts_with(kHashedHolding)) return std::nullopt;
  const auto dot = text.find('.', kHoldingPrefix.size());
  if (dot == std::string::npos || dot == kHoldingPrefix.size() || dot + 1 == text.size()) return std::nullopt;
  for (auto i = kHoldingPrefix.size(); i < dot; ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  return fs::path(text.substr(dot + 1));
}

bool remove_if_still(const fs::path& original, const struct stat& seen, struct stat* after) noexcept {
  const auto held = holding_name(original, seen.st_ino);
  if (::renameat2(AT_FDCWD, original.c_str(), AT_FDCWD, held.c_str(), RENAME_NOREPLACE) != 0) return false;
  bool still = false;
  UniqueFd fd;
  if (S_ISREG(seen.st_mode)) {
    fd = UniqueFd{::open(held.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    // A lease break would be told by a signal: one whose default is to be ignored.
    const bool leased = fd.get() >= 0 && ::fcntl(fd.get(), F_SETSIG, SIGURG) == 0 &&
                        ::fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0;
    // A file system without leases (or a file of another account's) is looked at without one.
    const bool unleasable = fd.get() >= 0 && !leased && errno != EAGAIN;
    struct stat now {};
    still = (leased || unleasable) && ::fstat(fd.get(), &now) == 0 && same_content_stamp(now, seen);
  } else {
    struct stat now {};
    still = stat_of(held, now) && same_content_stamp(now, seen);
  }
  if (still && ::unlink(held.c_str()) == 0) {
    if (after && fd.get() >= 0) ::fstat(fd.get(), after);
    return true;
  }
  // Not ours to remove: back under its name, unless a new file took the name meanwhile.
  if (::renameat2(AT_FDCWD, held.c_str(), AT_FDCWD, original.c_str(), RENAME_NOREPLACE) != 0)
    log::warn(log::target::syncthing, "{} stays as {}: a new file took its name", original.string(),
              held.string());
  return false;
}

std::size_t clear_move_leftovers(const fs::path& place) noexcept {
  std::size_t cleared = 0;
  clear_below(place, cleared);
  return cleared;
}

}  // namespace durnavel::syncthing::move_files
