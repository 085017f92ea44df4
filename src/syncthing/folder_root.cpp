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

}  // namespace durnavel::syncthing
