#pragma once
// The per-user installation: versions side by side under one root, and a `current` link naming the one
// that starts.
//
//   <root>/versions/<version>/durnavel-sync
//   <root>/current -> versions/<version>
//
// The launcher, the desktop entry and the autostart entry all go through `current`, so that switching the
// link is the whole switch to another version.
#include <filesystem>
#include <optional>
#include <string>

namespace durnavel::shell {

inline constexpr const char* kExecutableName = "durnavel-sync";

struct InstallLayout {
  std::filesystem::path root;
  std::string version;  // the folder below versions/ that `executable` lies in

  std::filesystem::path current() const { return root / "current"; }
  std::filesystem::path version_dir(const std::string& v) const { return root / "versions" / v; }
  // What launchers run: the executable through `current`.
  std::filesystem::path launch_path() const { return current() / kExecutableName; }
};

// The layout that `executable` (a resolved path) runs from; nullopt when it is not in one (a development
// build, a system package).
std::optional<InstallLayout> install_layout_of(const std::filesystem::path& executable);

// The path that start entries should run: through `current` in a per-user installation, else `executable`.
std::filesystem::path launch_path_for(const std::filesystem::path& executable);

}  // namespace durnavel::shell
