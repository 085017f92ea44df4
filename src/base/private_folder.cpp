#include "base/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace durnavel {

namespace fs = std::filesystem;

bool create_private_folder(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (auto at = folder; !at.empty() && !fs::exists(fs::symlink_status(at, ec)); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  // mkdir's mode is the folder's whatever the umask, except for bits the umask takes away: 0700 keeps.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
  }
  return fs::is_directory(folder, ec);
}

void keep_folder_private(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & (S_IRWXG | S_IRWXO)))
    ::chmod(folder.c_str(), info.st_mode & S_IRWXU);
}

namespace {

FolderPrivacy privacy_of(const struct stat& info) {
  if (!S_ISDIR(info.st_mode)) return FolderPrivacy::Private;
  if (info.st_uid != ::geteuid()) return FolderPrivacy::StaysOpen;
  // Reading the folder lists the clients' names; searching it opens whatever inside is readable.
  constexpr mode_t kOpening = S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;
  return (info.st_mode & kOpening) != 0 ? FolderPrivacy::Closable : FolderPrivacy::Private;
}

}  // namespace

FolderPrivacy folder_privacy(const fs::path& folder) {
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 ? privacy_of(info) : FolderPrivacy::Private;
}

FolderClosing close_to_others(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return {FolderPrivacy::Private, FolderPrivacy::Private};
  const FolderPrivacy before = privacy_of(info);
  if (before != FolderPrivacy::Closable) return {before, before};
  FolderClosing closing{before, FolderPrivacy::StaysOpen};
  closing.changed = ::chmod(folder.c_str(), info.st_mode & S_IRWXU) == 0;
  closing.dev = info.st_dev;
  closing.ino = info.st_ino;
  closing.modes = info.st_mode & 07777;
  // Read again: a file system without owners' modes (a shared drive, a memory stick) may take the change
  // without keeping it.
  if (folder_privacy(folder) == FolderPrivacy::Private) closing.after = FolderPrivacy::Private;
  return closing;
}

void reopen_to_others(const fs::path& folder, const FolderClosing& closing) {
  if (!closing.changed) return;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || info.st_dev != closing.dev || info.st_ino != closing.ino ||
      (info.st_mode & 07777) != (closing.modes & S_IRWXU))
    return;
  ::chmod(folder.c_str(), closing.modes);
}

}  // namespace durnavel
