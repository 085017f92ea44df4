#pragma once
// Installing a version into the per-user installation (see shell/install_layout.hpp): a verified package
// is unpacked from memory into a staging folder, checked, moved beside the other versions and switched to
// by replacing the `current` link in one rename. Every failure before the switch leaves the running
// version untouched; a failed switch puts the old link back. One install at a time holds the root's lock.
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "base/unique_fd.hpp"
#include "shell/install_layout.hpp"

namespace durnavel::autoupdate {

// What a package holds, below its one top-level folder: the files `--install` copies.
inline constexpr const char* kPackageFiles[] = {shell::kExecutableName};

// The file in the root that names the last version that failed at its start and was rolled back.
inline constexpr const char* kRolledBackFile = "rolled-back";

// The installation this process runs from, found from /proc/self/exe. Throws Failure "this build cannot
// update itself: {why}" for a development build, a system package or a read-only location.
shell::InstallLayout updatable_installation(const std::filesystem::path& executable);

// A checked version waiting in a staging folder below the root, with the root's install lock held; the
// folder is removed unless the version is put in place.
class StagedVersion {
 public:
  struct Parts;
  StagedVersion();  // nothing staged
  explicit StagedVersion(std::unique_ptr<Parts> parts);
  StagedVersion(StagedVersion&&) noexcept;
  StagedVersion& operator=(StagedVersion&&) noexcept;
  ~StagedVersion();

  // Moves the version in as versions/<version> (a copy already there is replaced), switches `current` to
  // it and removes the versions other than it and `running`. Throws Failure; `current` is then as it was.
  void put_in_place(const std::string& running);

 private:
  std::unique_ptr<Parts> parts_;
};

// Unpacks `package` (a tar archive, compressed or not, whose entries lie in one top-level folder) into
// staging and checks it, as the version `version`, which must be newer than `layout.version` and than the
// version `current` names (another instance may have installed it meanwhile: it is never replaced under a
// running copy). Throws Failure "install: {reason}"; nothing is left behind then.
StagedVersion stage_package(const shell::InstallLayout& layout, std::span<const unsigned char> package,
                            const std::string& version);

// stage_package, then put_in_place over the running version.
void install_package(const shell::InstallLayout& layout, std::span<const unsigned char> package,
                     const std::string& version);

// The root's install lock, waited for up to `wait`; an invalid descriptor when it was not had by then.
UniqueFd lock_installation(const std::filesystem::path& root, std::chrono::milliseconds wait);

// Removes what an interrupted install left below `root` (staging folders, replaced versions, a half-made
// link) and the temporary files of killed record writes, unless an install holds the root's lock now.
// Never fails.
void remove_stale_staging(const std::filesystem::path& root);

// The version recorded as rolled back below `root`, or an empty text.
std::string rolled_back_version(const std::filesystem::path& root);

// Records `version` as rolled back below `root`, replacing the file whole. Throws Failure.
void record_rolled_back(const std::filesystem::path& root, const std::string& version);

// The version `current` names below `root`, or an empty text.
std::string installed_version(const std::filesystem::path& root);

// Points `current` at versions/<version> in one rename. Throws Failure.
void switch_current(const std::filesystem::path& root, const std::string& version);

// Once the process `pid` has ended, starts the version that `current` names. While that version is on trial
// (update_trial) and a start of it fails (start_end), it is started again, so that its own start counts the
// failure and goes back to the previous version when it is due; a version that never gets as far as counting
// is rolled back to `previous_version` here after as many tries. A start the user or the session asked to end
// is not started again. Runs detached from this process, whose child it is; answers its process id. Throws
// Failure when it cannot be started.
int start_after_exit(const shell::InstallLayout& layout, const std::string& previous_version, int pid);

// First installation, or a repair, from an unpacked package folder: copies the package's files (and
// nothing else the folder holds) as versions/<version> under `root`, switches `current`, and writes the
// launcher in `bin_dir` and the desktop entry in `applications_dir`.
void install_from_folder(const std::filesystem::path& folder, const std::filesystem::path& root,
                         const std::string& version, const std::filesystem::path& bin_dir,
                         const std::filesystem::path& applications_dir);

// `durnavel-sync --install` from an unpacked package: installs the folder this executable lies in for the
// user ($XDG_DATA_HOME/durnavel-sync, the launcher in ~/.local/bin, the menu entry in
// $XDG_DATA_HOME/applications) and answers the launcher's path. Throws Failure.
std::filesystem::path install_for_this_user(const std::string& version);

}  // namespace durnavel::autoupdate
