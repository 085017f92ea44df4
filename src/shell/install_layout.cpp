#include "shell/install_layout.hpp"

namespace durnavel::shell {

std::optional<InstallLayout> install_layout_of(const std::filesystem::path& executable) {
  if (executable.filename() != kExecutableName) return std::nullopt;
  const auto version_dir = executable.parent_path();
  const auto versions = version_dir.parent_path();
  if (versions.filename() != "versions" || version_dir.filename().empty()) return std::nullopt;
  InstallLayout layout{versions.parent_path(), version_dir.filename().string()};
  std::error_code ec;
  if (!std::filesystem::is_symlink(layout.current(), ec)) return std::nullopt;
  return layout;
}

std::filesystem::path launch_path_for(const std::filesystem::path& executable) {
  const auto layout = install_layout_of(executable);
  return layout ? layout->launch_path() : executable;
}

}  // namespace durnavel::shell
