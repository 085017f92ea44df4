#include "syncthing/folder_root.hpp"

#include <filesystem>
#include <string_view>

#include "base/log.hpp"
#include "base/private_folder.hpp"

namespace durnavel::syncthing {

namespace {

// Closes a folder other accounts can open, logging it with `why`, and logs one it cannot close (the
// set-up and a location change have told the user so). Answers whether it closed it now.
bool close_and_log(const std::string& path, std::string_view why) {
  const std::filesystem::path folder(path);
  if (!folder.is_absolute()) return false;
  const auto closing = close_to_others(folder);
  if (closing.before == FolderPrivacy::Private) return false;
  if (closing.after == FolderPrivacy::Private) {
    log::info(log::target::syncthing, "folder {}: {}; closed", path, why);
    return true;
  }
  log::warn(log::target::syncthing, "folder {}: other accounts on this computer can open it; {}", path,
            closing.before == FolderPrivacy::StaysOpen ? "another account owns it; cannot close it"
                                                       : "its file system kept it open");
  return false;
}

}  // namespace

void prepare_folder_root(const std::string& path) {
  const std::filesystem::path folder(path);
  if (!folder.is_absolute()) return;
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    create_private_folder(folder);
    return;
  }
  close_and_log(path, "other accounts on this computer could open it");
}

bool close_left_open(const std::string& path) {
  return close_and_log(path, "an earlier version left it open to other accounts");
}

}  // namespace durnavel::syncthing
