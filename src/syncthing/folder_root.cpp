#include "syncthing/folder_root.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "base/log.hpp"
#include "base/private_folder.hpp"

namespace durnavel::syncthing {

namespace {

// Closes a folder other accounts can open, logging it with `why`, and logs one it cannot close (the
// set-up and a location change have told the user so). Answers what it changed.
FolderClosing close_and_log(const std::string& path, std::string_view why) {
  const std::filesystem::path folder(path);
  if (!folder.is_absolute()) return {FolderPrivacy::Private, FolderPrivacy::Private};
  const auto closing = close_to_others(folder);
  if (closing.before == FolderPrivacy::Private) return closing;
  if (closing.after == FolderPrivacy::Private) {
    log::info(log::target::syncthing, "folder {}: {}; closed", path, why);
    return closing;
  }
  log::warn(log::target::syncthing, "folder {}: other accounts on this computer can open it; {}", path,
            closing.before == FolderPrivacy::StaysOpen ? "another account owns it; cannot close it"
                                                       : "its file system kept it open");
  return closing;
}

}  // namespace

FolderClosing prepare_folder_root(const std::string& path) {
  const std::filesystem::path folder(path);
  if (!folder.is_absolute()) return {FolderPrivacy::Private, FolderPrivacy::Private};
  // As the set-up and a location change have told the user.
  if (others_can_replace(folder))
    log::warn(log::target::syncthing,
              "folder {}: another account on this computer can put another folder in "
              "its place",
              path);
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    create_private_folder(folder);
    struct stat made {};
    if (::stat(folder.c_str(), &made) == 0 && (made.st_mode & (S_IRWXG | S_IRWXO)) != 0)
      log::warn(log::target::syncthing,
                "folder {}: other accounts on this computer can open it; its file "
                "system does not keep the modes it was made with",
                path);
    return {FolderPrivacy::Private, FolderPrivacy::Private};
  }
  return close_and_log(path, "other accounts on this computer could open it");
}

void reopen_folder_root(const std::string& path, const FolderClosing& closing) {
  if (!closing.changed) return;
  reopen_to_others(path, closing);
  log::info(log::target::syncthing, "folder {}: not used after all; its modes given back", path);
}

bool close_left_open(const std::string& path) {
  const auto closing = close_and_log(path, "an earlier version left it open to other accounts");
  return closing.before != FolderPrivacy::Private && closing.after == FolderPrivacy::Private;
}

}  // namespace durnavel::syncthing
