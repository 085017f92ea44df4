#include "base/private_folder.hpp"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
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

// Whether only this account (or the system) can take `entry` out of the folder `dir` and put another in its
// place. Renaming in a folder takes writing and searching it; in a sticky folder only the entry's owner
// and the folder's may.
bool entry_kept(const struct stat& dir, uid_t entry_owner) {
  const uid_t me = ::geteuid();
  if (dir.st_uid != me && dir.st_uid != 0) return false;  // its owner may give itself the right
  const bool group_may = (dir.st_mode & (S_IWGRP | S_IXGRP)) == (S_IWGRP | S_IXGRP);
  const bool others_may = (dir.st_mode & (S_IWOTH | S_IXOTH)) == (S_IWOTH | S_IXOTH);
  if (!group_may && !others_may) return true;
  if ((dir.st_mode & S_ISVTX) == 0) return false;
  return entry_owner == me || entry_owner == 0;
}

// Walks `path` from the root: each folder on the way must keep the next entry. A missing entry is made
// by this account, so its folder must keep a new entry of ours. Links are followed on the way, as the
// engine follows them; the link's own entry is checked where it lies.
bool chain_kept(const fs::path& path) {
  struct stat dir {};
  if (::stat("/", &dir) != 0) return false;
  fs::path at = path.root_path();
  for (const auto& name : path.relative_path()) {
    if (name.empty() || name == ".") continue;
    at /= name;
    struct stat entry {};
    if (::lstat(at.c_str(), &entry) != 0) return entry_kept(dir, ::geteuid());
    if (!entry_kept(dir, entry.st_uid)) return false;
    if (::stat(at.c_str(), &dir) != 0) return true;  // a dangling link: nothing lies below it
  }
  return true;
}

// File systems that keep no owners' modes (FAT, exFAT, NTFS, SMB shares): used only where a folder
// cannot be tried.
bool modes_unkept_by_type(const fs::path& dir) {
  struct statfs info {};
  if (::statfs(dir.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x4d44UL:      // FAT
    case 0x2011BAB0UL:  // exFAT
    case 0x5346544eUL:  // NTFS
    case 0x7366746eUL:  // NTFS3
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
      return true;
    default:
      return false;
  }
}

// Whether folders made in `dir` keep this account's modes: a scratch folder made private there, opened
// and closed again, and removed. A file system mounted with fixed modes (a memory stick, a shared
// partition) shows them whatever was asked, and may take a change without keeping it.
bool modes_kept_in(const fs::path& dir) {
  std::string scratch = (dir / ".durnavel-modes-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) return !modes_unkept_by_type(dir);
  const auto mode_is = [&](mode_t wanted) {
    struct stat info {};
    return ::lstat(scratch.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 07777) == wanted;
  };
  const bool kept = mode_is(S_IRWXU) && ::chmod(scratch.c_str(), 0750) == 0 && mode_is(0750) &&
                    ::chmod(scratch.c_str(), S_IRWXU) == 0 && mode_is(S_IRWXU);
  ::rmdir(scratch.c_str());
  return kept;
}

// Where to try the file system of `folder`: its own file system is that of the folder above it unless it
// is a mount's root; a folder not made yet goes into the nearest one that is.
fs::path place_to_try(const fs::path& folder, bool exists) {
  if (!exists) {
    std::error_code ec;
    fs::path at = folder.parent_path();
    while (!fs::is_directory(at, ec) && at != at.parent_path()) at = at.parent_path();
    return at;
  }
  struct stat own {};
  struct stat above {};
  const auto parent = folder.parent_path();
  if (::stat(folder.c_str(), &own) == 0 && ::stat(parent.c_str(), &above) == 0 && own.st_dev == above.st_dev)
    return parent;
  return folder;
}

}  // namespace

bool others_can_replace(const fs::path& folder) {
  const auto normal = folder.lexically_normal();
  if (!chain_kept(normal)) return true;
  std::error_code ec;
  const auto resolved = fs::weakly_canonical(normal, ec);
  return !ec && resolved != normal && !chain_kept(resolved);
}

FolderPrivacy folder_privacy(const fs::path& folder) {
  struct stat info {};
  const bool exists = ::stat(folder.c_str(), &info) == 0;
  const FolderPrivacy basic = exists ? privacy_of(info) : FolderPrivacy::Private;
  if (basic == FolderPrivacy::StaysOpen || (exists && !S_ISDIR(info.st_mode))) return basic;
  if (others_can_replace(folder)) return FolderPrivacy::StaysOpen;
  // A private folder needs no change; a closable or new one needs modes the file system keeps.
  if ((basic == FolderPrivacy::Closable || !exists) && !modes_kept_in(place_to_try(folder, exists)))
    return FolderPrivacy::StaysOpen;
  return basic;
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
  struct stat now {};
  if (::stat(folder.c_str(), &now) == 0 && privacy_of(now) == FolderPrivacy::Private)
    closing.after = FolderPrivacy::Private;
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
