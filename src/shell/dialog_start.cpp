#include "shell/dialog_start.hpp"

namespace durnavel::shell {

std::filesystem::path nearest_existing_folder(const std::filesystem::path& proposed) {
  std::error_code ec;
  for (auto folder = proposed; !folder.empty(); folder = folder.parent_path()) {
    if (std::filesystem::is_directory(folder, ec)) return folder;
    if (folder == folder.parent_path()) break;
  }
  return {};
}

}  // namespace durnavel::shell
