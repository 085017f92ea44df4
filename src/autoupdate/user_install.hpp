#pragma once
// Installing a version into the per-user installation (see shell/install_layout.hpp): a verified package
// is unpacked from memory into a staging folder, checked, moved beside the other versions and switched to
// by replacing the `current` link in one rename. Every failure before the switch leaves the running
// version untouched; a failed switch puts the old link back.
#include <filesystem>
#include <span>
#include <string>

#include "shell/install_layout.hpp"

namespace durnavel::autoupdate {

// The installation this process runs from, found from /proc/self/exe. Throws Failure "this build cannot
// update itself: {why}" for a development build, a system package or a read-only location.
shell::InstallLayout updatable_installation(const std::filesystem::path& executable);

// Unpacks `package` (a tar archive, compressed or not) as versions/<version> and switches `current` to
// it. Throws Failure "install: {reason}"; nothing is switched then.
void install_package(const shell::InstallLayout& layout, std::span<const unsigned char> package,
                     const std::string& version);

// Points `current` at versions/<version> in one rename. Throws Failure.
void switch_current(const std::filesystem::path& root, const std::string& version);

// Once the process `pid` has ended, starts the version that `current` names; when it fails within its
// first seconds, switches `current` back to `previous_version` and starts that one. Runs detached from this
// process. Throws Failure when it cannot be started.
void start_after_exit(const shell::InstallLayout& layout, const std::string& previous_version, int pid);

// First installation from an unpacked package folder: copies it as versions/<version> under `root`,
// switches `current`, and writes the launcher in `bin_dir` and the desktop entry in `applications_dir`.
void install_from_folder(const std::filesystem::path& folder, const std::filesystem::path& root,
                         const std::string& version, const std::filesystem::path& bin_dir,
                         const std::filesystem::path& applications_dir);

// `durnavel-sync --install` from an unpacked package: installs the folder this executable lies in for the
// user ($XDG_DATA_HOME/durnavel-sync, the launcher in ~/.local/bin, the menu entry in
// $XDG_DATA_HOME/applications) and answers the launcher's path. Throws Failure.
std::filesystem::path install_for_this_user(const std::string& version);

}  // namespace durnavel::autoupdate
