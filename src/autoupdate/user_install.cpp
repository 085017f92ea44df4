#include "autoupdate/user_install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "autoupdate/package_paths.hpp"
#include "base/atomic_file.hpp"
#include "base/failure.hpp"
#include "shell/desktop_entry.hpp"

extern char** environ;

namespace durnavel::autoupdate {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& reason) { throw Failure("install: " + reason); }

// A fresh folder below the root for one unpack; removed unless it was moved into place.
class StagingFolder {
 public:
  explicit StagingFolder(const fs::path& root) {
    std::string name = (root / ".staging-XXXXXX").string();
    if (!::mkdtemp(name.data()))
      fail(fmt::format("create a staging folder in {}: {}", root.string(), std::strerror(errno)));
    path_ = name;
  }
  ~StagingFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Moves the folder to `target`; from then on it is no longer removed.
  void move_to(const fs::path& target) {
    std::error_code ec;
    fs::rename(path_, target, ec);
    if (ec) fail(fmt::format("move {} into place: {}", target.string(), ec.message()));
    path_.clear();
  }

 private:
  fs::path path_;
};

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
    if (relative->empty() && type == AE_IFDIR) continue;  // the staging folder itself
    if (relative->empty()) fail(fmt::format("the package names a path outside its folder: {}", name));
    if (archive_entry_hardlink(entry)) fail(fmt::format("the package holds a hard link: {}", name));
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(target))
        fail(fmt::format("the package holds a link that leaves its folder: {}", name));
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      fail(fmt::format("the package holds a special file: {}", name));
    }
    archive_entry_set_pathname(entry, (into / *relative).c_str());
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

// Moves the checked tree in as versions/<version> and switches to it; on a failed switch the new version
// is removed again and `current` is as it was.
void put_in_place(StagingFolder& staging, const fs::path& root, const std::string& version,
                  const std::string& running_version) {
  if (version.empty() || version == running_version || version.find('/') != std::string::npos ||
      version.starts_with("."))
    fail(fmt::format("cannot install version {} over {}", version, running_version));
  check_tree(staging.path());
  std::error_code ec;
  fs::create_directories(root / "versions", ec);
  const auto target = root / "versions" / version;
  fs::remove_all(target, ec);  // the leftover of an earlier attempt that did not start
  staging.move_to(target);
  try {
    switch_current(root, version);
  } catch (...) {
    fs::remove_all(target, ec);
    throw;
  }
}

void copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy(
      from, to,
      fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing,
      ec);
  if (ec) fail(fmt::format("copy {}: {}", from.string(), ec.message()));
}

}  // namespace

shell::InstallLayout updatable_installation(const fs::path& executable) {
  auto layout = shell::install_layout_of(executable);
  if (!layout) throw Failure("this build cannot update itself: it is not a per-user installation");
  if (::access(layout->root.c_str(), W_OK) != 0 || ::access((layout->root / "versions").c_str(), W_OK) != 0)
    throw Failure(fmt::format("this build cannot update itself: {} is read-only", layout->root.string()));
  return *layout;
}

void switch_current(const fs::path& root, const std::string& version) {
  const auto next = root / ".current-next";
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

void install_package(const shell::InstallLayout& layout, std::span<const unsigned char> package,
                     const std::string& version) {
  StagingFolder staging(layout.root);
  unpack(package, staging.path());
  put_in_place(staging, layout.root, version, layout.version);
}

void start_after_exit(const shell::InstallLayout& layout, const std::string& previous_version, int pid) {
  // Waits for the old process, so that its single-instance guard is gone; a new version that fails within
  // its first 10 s switches `current` back and starts the previous one. A zombie child counts as ended.
  static constexpr const char* kScript = R"sh(
pid=$1; root=$2; previous=$3; program=$4
while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
"$root/current/$program" &
child=$!
n=0
while [ "$n" -lt 50 ]; do
  state=$(sed 's/.*) //' "/proc/$child/stat" 2>/dev/null | cut -c1)
  if [ -z "$state" ] || [ "$state" = Z ]; then
    wait "$child" && exit 0
    ln -sfn "versions/$previous" "$root/.current-back" && mv -Tf "$root/.current-back" "$root/current"
    exec "$root/current/$program"
  fi
  sleep 0.2
  n=$((n + 1))
done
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
  std::vector<const char*> argv = {"sh",
                                   "-c",
                                   kScript,
                                   "durnavel-sync-update",
                                   pid_text.c_str(),
                                   root.c_str(),
                                   previous_version.c_str(),
                                   shell::kExecutableName,
                                   nullptr};
  pid_t child = 0;
  const int error =
      posix_spawn(&child, "/bin/sh", &actions, &attributes, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) fail(fmt::format("start the new version: {}", std::strerror(error)));
}

void install_from_folder(const fs::path& folder, const fs::path& root, const std::string& version,
                         const fs::path& bin_dir, const fs::path& applications_dir) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) fail(fmt::format("create {}: {}", root.string(), ec.message()));
  std::string running;
  if (auto current = fs::read_symlink(root / "current", ec); !ec) running = current.filename().string();
  StagingFolder staging(root);
  copy_tree(folder, staging.path());
  put_in_place(staging, root, version, running);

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
