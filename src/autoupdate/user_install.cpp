#include "autoupdate/user_install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "autoupdate/package_paths.hpp"
#include "autoupdate/remove_tree.hpp"
#include "autoupdate/semantic_version.hpp"
#include "autoupdate/start_end.hpp"
#include "autoupdate/update_trial_file.hpp"
#include "base/atomic_file.hpp"
#include "base/failure.hpp"
#include "base/unique_fd.hpp"
#include "shell/desktop_entry.hpp"

extern char** environ;

namespace durnavel::autoupdate {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& reason) { throw Failure("install: " + reason); }

constexpr std::string_view kStagingPrefix = ".staging-";
constexpr std::string_view kReplacedPrefix = ".old-";
constexpr std::string_view kNextLink = ".current-next";

// The root's install lock: an exclusive lock on the root folder itself, so that two installs (the update
// and a `--install`, say) never work in one root at once, and clean-up leaves a running install alone.
UniqueFd try_lock_root(const fs::path& root) {
  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return UniqueFd();
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return UniqueFd();
  return fd;
}

// A fresh folder below the root, `prefix` followed by random letters.
fs::path fresh_folder(const fs::path& root, std::string_view prefix) {
  std::string name = (root / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(name.data()))
    fail(fmt::format("create a staging folder in {}: {}", root.string(), std::strerror(errno)));
  return name;
}

// The temporary file a killed write_file_atomically of `file` leaves: `file` and six random letters.
bool is_write_leftover(std::string_view name, std::string_view file) {
  return name.size() == file.size() + 7 && name.starts_with(file) && name[file.size()] == '.';
}

// What an interrupted install or record write left below the root; the caller holds the lock.
void remove_leftovers(const fs::path& root) {
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.starts_with(kStagingPrefix) || name.starts_with(kReplacedPrefix) || name == kNextLink ||
        is_write_leftover(name, kTrialFile) || is_write_leftover(name, kRolledBackFile))
      remove_tree(it->path());
  }
}

void require_semantic_version(const std::string& version) {
  if (!parse_semantic_version(version)) fail(fmt::format("{} is not a version", version));
}

}  // namespace

struct StagedVersion::Parts {
  fs::path root;
  std::string version;
  UniqueFd lock;
  fs::path folder;

  ~Parts() {
    if (!folder.empty()) remove_tree(folder);
  }
};

StagedVersion::StagedVersion() = default;
StagedVersion::StagedVersion(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
StagedVersion::StagedVersion(StagedVersion&&) noexcept = default;
StagedVersion& StagedVersion::operator=(StagedVersion&&) noexcept = default;
StagedVersion::~StagedVersion() = default;

namespace {

// Takes the lock, clears what an interrupted install left, and makes the staging folder.
std::unique_ptr<StagedVersion::Parts> begin_staging(const fs::path& root, const std::string& version) {
  auto parts = std::make_unique<StagedVersion::Parts>();
  parts->root = root;
  parts->version = version;
  parts->lock = try_lock_root(root);
  if (parts->lock.get() < 0) fail(fmt::format("another install is running in {}", root.string()));
  remove_leftovers(root);
  parts->folder = fresh_folder(root, kStagingPrefix);
  return parts;
}

}  // namespace

namespace {

// Unpacks the package's one top-level folder as `into`.
void unpack(std::span<const unsigned char> package, const fs::path& into) {
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(),
                                                                 archive_write_free);
  if (!reader || !writer) fail("out of memory");
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_tar(reader.get());
  // Ownership and set-id bits are never restored. Every name is checked below and then placed under the
  // staging folder by us; libarchive also refuses "..", and writing through a link.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE | ARCHIVE_EXTRACT_TIME);
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK)
    fail(fmt::format("unreadable package: {}", archive_error_string(reader.get())));

  archive_entry* entry = nullptr;
  fs::path top;
  int entries = 0;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) fail(fmt::format("unreadable package: {}", archive_error_string(reader.get())));
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    const auto relative = package_entry_path(name);
    if (!relative) fail(fmt::format("the package names a path outside its folder: {}", name));
    const auto type = archive_entry_filetype(entry);
    if (relative->empty() && type == AE_IFDIR) continue;  // "./"
    if (relative->empty()) fail(fmt::format("the package names a path outside its folder: {}", name));
    // Everything lies in one top-level folder, so that unpacking the package by hand never spills.
    const fs::path first = *relative->begin();
    if (top.empty()) top = first;
    if (first != top) fail(fmt::format("the package holds more than one top-level folder: {}", name));
    const fs::path inside = relative->lexically_relative(top);
    if (inside == ".") {
      if (type != AE_IFDIR) fail(fmt::format("the package's files are not in one folder: {}", name));
      continue;
    }
    if (archive_entry_hardlink(entry)) fail(fmt::format("the package holds a hard link: {}", name));
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(target))
        fail(fmt::format("the package holds a link that leaves its folder: {}", name));
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      fail(fmt::format("the package holds a special file: {}", name));
    }
    archive_entry_set_pathname(entry, (into / inside).c_str());
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
      fail(fmt::format("write {}: {}", name, archive_error_string(writer.get())));
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int read = ARCHIVE_OK;
    while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
        fail(fmt::format("write {}: {}", name, archive_error_string(writer.get())));
    }
    if (read != ARCHIVE_EOF) fail(fmt::format("unreadable package: {}", archive_error_string(reader.get())));
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      fail(fmt::format("write {}: {}", name, archive_error_string(writer.get())));
    ++entries;
  }
  if (entries == 0) fail("the package is empty");
}

// The unpacked tree must hold the program itself, as a plain executable file.
void check_tree(const fs::path& tree) {
  struct stat info {};
  const auto program = tree / shell::kExecutableName;
  if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IXUSR))
    fail(fmt::format("the package holds no executable {}", shell::kExecutableName));
}

// Keeps `keep` and `running` below versions/ and removes the rest.
void remove_other_versions(const fs::path& root, const std::string& keep, const std::string& running) {
  std::error_code ec;
  for (fs::directory_iterator it(root / "versions", ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name != keep && name != running) remove_tree(it->path());
  }
}

}  // namespace

void StagedVersion::put_in_place(const std::string& running) {
  if (!parts_) fail("nothing is staged");
  Parts& p = *parts_;
  check_tree(p.folder);
  std::error_code ec;
  fs::create_directories(p.root / "versions", ec);
  const auto target = p.root / "versions" / p.version;
  // A copy already there (a repair, or a version that was rolled back) goes aside first, whatever its modes.
  fs::path replaced;
  if (fs::exists(fs::symlink_status(target, ec))) {
    replaced = fresh_folder(p.root, kReplacedPrefix);
    fs::rename(target, replaced, ec);
    if (ec) fail(fmt::format("move the old {} aside: {}", target.string(), ec.message()));
  }
  auto put_back = [&] {
    std::error_code ignored;
    if (!replaced.empty()) fs::rename(replaced, target, ignored);
  };
  fs::rename(p.folder, target, ec);
  if (ec) {
    put_back();
    fail(fmt::format("move {} into place: {}", target.string(), ec.message()));
  }
  p.folder.clear();
  try {
    switch_current(p.root, p.version);
  } catch (...) {
    remove_tree(target);
    put_back();
    throw;
  }
  if (!replaced.empty()) remove_tree(replaced);
  // The running version stays for a roll-back; older ones go. A repair of the running one removes nothing.
  if (p.version != running) remove_other_versions(p.root, p.version, running);
}

StagedVersion stage_package(const shell::InstallLayout& layout, std::span<const unsigned char> package,
                            const std::string& version) {
  const auto next = parse_semantic_version(version);
  const auto running = parse_semantic_version(layout.version);
  if (!next || !running || compare_versions(*next, *running) <= 0)
    fail(fmt::format("cannot install version {} over {}", version, layout.version));
  auto parts = begin_staging(layout.root, version);
  // Under the root's lock: another instance of this installation may have installed it (or a newer one)
  // since this one started; its running copy is left alone.
  const auto installed = parse_semantic_version(installed_version(layout.root));
  if (installed && compare_versions(*next, *installed) <= 0)
    fail(fmt::format("version {} is already installed", installed->text));
  unpack(package, parts->folder);
  check_tree(parts->folder);
  return StagedVersion(std::move(parts));
}

void install_package(const shell::InstallLayout& layout, std::span<const unsigned char> package,
                     const std::string& version) {
  stage_package(layout, package, version).put_in_place(layout.version);
}

UniqueFd lock_installation(const fs::path& root, std::chrono::milliseconds wait) {
  constexpr auto kPause = std::chrono::milliseconds(50);
  for (auto waited = std::chrono::milliseconds(0);; waited += kPause) {
    if (auto lock = try_lock_root(root); lock.get() >= 0) return lock;
    if (waited >= wait) return UniqueFd();
    std::this_thread::sleep_for(kPause);
  }
}

void remove_stale_staging(const fs::path& root) {
  const auto lock = try_lock_root(root);
  if (lock.get() >= 0) remove_leftovers(root);
}

std::string rolled_back_version(const fs::path& root) {
  std::ifstream in(root / kRolledBackFile);
  std::string version;
  std::getline(in, version);
  return version;
}

void record_rolled_back(const fs::path& root, const std::string& version) {
  write_file_atomically(root / kRolledBackFile, version + "\n");
}

std::string installed_version(const fs::path& root) {
  std::error_code ec;
  const auto target = fs::read_symlink(root / "current", ec);
  return ec ? std::string() : target.filename().string();
}

shell::InstallLayout updatable_installation(const fs::path& executable) {
  auto layout = shell::install_layout_of(executable);
  if (!layout) throw Failure("this build cannot update itself: it is not a per-user installation");
  if (::access(layout->root.c_str(), W_OK) != 0 || ::access((layout->root / "versions").c_str(), W_OK) != 0)
    throw Failure(fmt::format("this build cannot update itself: {} is read-only", layout->root.string()));
  return *layout;
}

void switch_current(const fs::path& root, const std::string& version) {
  const auto next = root / kNextLink;
  std::error_code ec;
  fs::remove(next, ec);
  fs::create_symlink(fs::path("versions") / version, next, ec);
  if (ec) fail(fmt::format("link {}: {}", next.string(), ec.message()));
  fs::rename(next, root / "current", ec);
  if (ec) {
    fs::remove(next, ec);
    fail(fmt::format("switch to {}: {}", version, ec.message()));
  }
}

int start_after_exit(const shell::InstallLayout& layout, const std::string& previous_version, int pid) {
  // Waits for the old process, so that its single-instance guard is gone. A version on trial whose start
  // failed (start_end: a crash, a kill, an exit code of its own) is started again: its own start counts the
  // failure and, when it is due, goes back to the previous version. A start the user or the session asked to
  // end (a quit, log-out's SIGTERM) is not: it ends here. One that never gets as far as counting is rolled
  // back here: recorded (the update skips it from then on), `current` switched back, the previous version
  // started.
  static constexpr const char* kScript = R"sh(
pid=$1; root=$2; previous=$3; program=$4; record=$5; trial=$6; tries=$7; asked_for=$8
while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
n=0
while :; do
  "$root/current/$program"
  status=$?
  for end in $asked_for; do [ "$status" -eq "$end" ] && exit 0; done
  [ -e "$root/$trial" ] || exit 0
  n=$((n + 1))
  [ "$n" -gt "$tries" ] && break
done
failed=$(readlink "$root/current")
printf '%s\n' "${failed#versions/}" > "$root/.$record-next" && mv -f "$root/.$record-next" "$root/$record"
ln -sfn "versions/$previous" "$root/.current-back" && mv -Tf "$root/.current-back" "$root/current"
rm -f "$root/$trial"
exec "$root/current/$program"
)sh";
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Nothing of this process's descriptors (the single-instance socket above all) may outlive it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const std::string pid_text = std::to_string(pid);
  const std::string root = layout.root.string();
  const std::string tries = std::to_string(kFailedStartsBeforeRollBack);
  const std::string asked_for = statuses_asked_for_words();
  std::vector<const char*> argv = {"sh",
                                   "-c",
                                   kScript,
                                   "durnavel-sync-update",
                                   pid_text.c_str(),
                                   root.c_str(),
                                   previous_version.c_str(),
                                   shell::kExecutableName,
                                   kRolledBackFile,
                                   kTrialFile,
                                   tries.c_str(),
                                   asked_for.c_str(),
                                   nullptr};
  pid_t child = 0;
  const int error =
      posix_spawn(&child, "/bin/sh", &actions, &attributes, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) fail(fmt::format("start the new version: {}", std::strerror(error)));
  return child;
}

void install_from_folder(const fs::path& folder, const fs::path& root, const std::string& version,
                         const fs::path& bin_dir, const fs::path& applications_dir) {
  require_semantic_version(version);
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) fail(fmt::format("create {}: {}", root.string(), ec.message()));
  std::string running;
  if (auto current = fs::read_symlink(root / "current", ec); !ec) running = current.filename().string();
  // Only the package's own files: the folder it was unpacked in may hold anything else (a home, say).
  auto parts = begin_staging(root, version);
  for (const char* name : kPackageFiles) {
    struct stat info {};
    const auto source = folder / name;
    if (::lstat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      fail(fmt::format("{} holds no {}", folder.string(), name));
    fs::copy_file(source, parts->folder / name, ec);
    if (ec) fail(fmt::format("copy {}: {}", source.string(), ec.message()));
  }
  StagedVersion(std::move(parts)).put_in_place(running);

  const shell::InstallLayout layout{root, version};
  fs::create_directories(bin_dir, ec);
  const auto launcher = bin_dir / shell::kExecutableName;
  fs::remove(launcher, ec);
  fs::create_symlink(layout.launch_path(), launcher, ec);
  if (ec) fail(fmt::format("link {}: {}", launcher.string(), ec.message()));
  fs::create_directories(applications_dir, ec);
  write_file_atomically(applications_dir / "com.durnavel.sync.desktop",
                        shell::application_entry_text("Durnavel Sync", {layout.launch_path().string()}));
}

fs::path install_for_this_user(const std::string& version) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) fail("HOME is not set");
  const char* data = std::getenv("XDG_DATA_HOME");
  const fs::path data_home =
      data && *data && fs::path(data).is_absolute() ? fs::path(data) : fs::path(home) / ".local/share";
  std::error_code ec;
  const auto executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) fail("resolve executable path: " + ec.message());
  const auto bin_dir = fs::path(home) / ".local/bin";
  install_from_folder(executable.parent_path(), data_home / "durnavel-sync", version, bin_dir,
                      data_home / "applications");
  return bin_dir / shell::kExecutableName;
}

}  // namespace durnavel::autoupdate
