#include "shell/freedesktop_trash.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/failure.hpp"
#include "base/percent_encode.hpp"
#include "base/unique_fd.hpp"

namespace durnavel::shell {

namespace fs = std::filesystem;

namespace {

// A trash folder with its two parts held open.
struct TrashDir {
  UniqueFd files;
  UniqueFd info;
  fs::path top;  // empty for the home trash, whose records hold absolute paths
};

std::string system_text(int error) { return std::strerror(error); }

// Opens `name` below `parent` as a private directory of ours, creating it when missing; never through a
// link, and never one that another account owns.
UniqueFd private_directory(int parent, const char* name) {
  if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return UniqueFd();
  UniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::getuid()) return UniqueFd();
  return fd;
}

std::optional<TrashDir> open_trash(int base, const char* name, dev_t device, fs::path top) {
  UniqueFd trash = private_directory(base, name);
  if (trash.get() < 0) return std::nullopt;
  TrashDir dir{private_directory(trash.get(), "files"), private_directory(trash.get(), "info"),
               std::move(top)};
  struct stat info {};
  if (dir.files.get() < 0 || dir.info.get() < 0 || ::fstat(dir.files.get(), &info) != 0 ||
      info.st_dev != device) {
    return std::nullopt;
  }
  return dir;
}

fs::path home_data_dir() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/") / ".local" / "share";
}

// The home trash when the item lives on the home's device, else the private trash at the top of the
// item's own mount.
std::optional<TrashDir> trash_for(const TrashItem& item, dev_t device) {
  const fs::path data = home_data_dir();
  std::error_code ec;
  fs::create_directories(data, ec);
  UniqueFd data_fd(::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (data_fd.get() >= 0 && ::fstat(data_fd.get(), &info) == 0 && info.st_dev == device) {
    if (auto home = open_trash(data_fd.get(), "Trash", device, {})) return home;
  }
  // Climb from the item's folder while the device stays the same: the last such folder tops the mount.
  fs::path top = item.path.parent_path();
  while (top.has_relative_path()) {
    struct stat above {};
    if (::stat(top.parent_path().c_str(), &above) != 0 || above.st_dev != device) break;
    top = top.parent_path();
  }
  UniqueFd top_fd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top_fd.get() < 0) return std::nullopt;
  return open_trash(top_fd.get(), fmt::format(".Trash-{}", ::getuid()).c_str(), device, top);
}

std::string deletion_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string record_path(const TrashDir& trash, const fs::path& item) {
  if (trash.top.empty()) return item.string();
  return item.lexically_relative(trash.top).string();
}

// Writes the record under the first free name, then renames the item into "files" under that name
// without replacing anything; answers 0 or the errno.
int trash_one(const TrashItem& item, const TrashDir& trash) {
  const std::string record = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n",
                                         percent_encode(record_path(trash, item.path), "/"), deletion_date());
  for (unsigned counter = 1; counter <= 10000; ++counter) {
    const std::string name = counter == 1 ? item.name : fmt::format("{}.{}", item.name, counter);
    const std::string info_name = name + ".trashinfo";
    UniqueFd info(
        ::openat(trash.info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (info.get() < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    const bool written =
        ::write(info.get(), record.data(), record.size()) == static_cast<ssize_t>(record.size());
    if (!written || info.close() != 0) {
      ::unlinkat(trash.info.get(), info_name.c_str(), 0);
      return EIO;
    }
    if (::renameat2(item.directory, item.name.c_str(), trash.files.get(), name.c_str(), RENAME_NOREPLACE) ==
        0) {
      return 0;
    }
    const int error = errno;
    ::unlinkat(trash.info.get(), info_name.c_str(), 0);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

}  // namespace

void move_to_trash(const std::vector<TrashItem>& items) {
  std::vector<TrashDir> trashes;
  trashes.reserve(items.size());
  for (const auto& item : items) {
    struct stat info {};
    if (::fstatat(item.directory, item.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      throw Failure(fmt::format("{}: {}", item.path.string(), system_text(errno)));
    }
    auto trash = trash_for(item, info.st_dev);
    if (!trash) throw Failure(fmt::format("{}: there is no trash for this location", item.path.string()));
    trashes.push_back(std::move(*trash));
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const int error = trash_one(items[i], trashes[i])) {
      throw Failure(fmt::format("{}: {} ({} of {} already in the trash)", items[i].path.string(),
                                system_text(error), i, items.size()));
    }
  }
}

}  // namespace durnavel::shell
