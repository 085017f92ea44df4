#include "syncthing/folder_root.hpp"

#include <filesystem>

#include "base/log.hpp"
#include "base/private_folder.hpp"

namespace durnavel::syncthing {

namespace {

// Makes an open folder this account's alone; answers whether other accounts are now kept out.
bool close_to_others(const std::filesystem::path& folder) {
  keep_folder_private(folder);
  if (!others_can_enter(folder)) return true;
  log::warn(log::target::syncthing, "folder {}: other accounts on this computer can open it; cannot close it",
            folder.string());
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
  if (others_can_enter(folder) && close_to_others(folder))
    log::info(log::target::syncthing, "folder {}: other accounts on this computer could open it; closed",
              path);
}

bool close_left_open(const std::string& path) {
  const std::filesystem::path folder(path);
  if (!folder.is_absolute() || !others_can_enter(folder) || !close_to_others(folder)) return false;
  log::info(log::target::syncthing, "folder {}: an earlier version left it open to other accounts; closed",
            path);
  return true;
}

}  // namespace durnavel::syncthing
