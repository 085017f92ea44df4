#include "syncthing/folder_root.hpp"

#include <filesystem>

#include "base/log.hpp"
#include "base/private_folder.hpp"

namespace durnavel::syncthing {

void prepare_folder_root(const std::string& path, OpenFolder when_open) {
  const std::filesystem::path folder(path);
  if (!folder.is_absolute()) return;
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    create_private_folder(folder);
    return;
  }
  if (!others_can_enter(folder)) return;
  if (when_open == OpenFolder::Close) {
    keep_folder_private(folder);
    if (!others_can_enter(folder)) {
      log::info(log::target::syncthing, "folder {}: other accounts on this computer could open it; closed",
                path);
      return;
    }
  }
  log::warn(log::target::syncthing, "folder {}: other accounts on this computer can open it; left as it is",
            path);
}

bool close_left_open(const std::string& path) {
  const std::filesystem::path folder(path);
  if (!folder.is_absolute() || !others_can_enter(folder)) return false;
  keep_folder_private(folder);
  if (others_can_enter(folder)) {
    log::warn(log::target::syncthing,
              "folder {}: other accounts on this computer can open it; cannot close it", path);
    return false;
  }
  log::info(log::target::syncthing, "folder {}: an earlier version left it open to other accounts; closed",
            path);
  return true;
}

}  // namespace durnavel::syncthing
