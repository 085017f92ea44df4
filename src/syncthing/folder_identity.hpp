#pragma once
// Which folder on disk the companies folder is: the device and inode of the folder the set-up put at its
// place (or the first refresh found there whole, after a location change). Another account that can
// write where the folder lies may rename it away and put an empty folder with a marker in its place: the
// engine would then take every file as deleted and tell the office so. Kept in the engine's home.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace durnavel::syncthing {

inline constexpr std::string_view kFolderIdentityFile = "folder-identity.json";

// The same place chosen again while the program holds the folder paused because another folder stands there.
inline constexpr std::string_view kLocationFolderReplaced =
    "Al lloc de la carpeta d\u2019empreses hi ha una altra carpeta: tria\u2019n una altra ubicaci\u00f3";

struct FolderIdentity {
  std::string path;  // the folder's place as the engine's configuration spells it
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  // Paused by the program because the folder at the place is another one with the files gone; the
  // count of files missing then.
  bool held = false;
  std::uint64_t missing = 0;

  bool operator==(const FolderIdentity&) const = default;
};

// The device and inode of the folder `path` leads to (links followed, as the engine follows them); none
// when it is not a folder. Blocking.
std::optional<FolderIdentity> identity_at(const std::string& path);

// The record on disk. Safe from any thread; every call blocks.
class FolderIdentityRecord {
 public:
  explicit FolderIdentityRecord(std::filesystem::path engine_home)
      : file_(engine_home / kFolderIdentityFile) {}

  // None without a record, or with one that cannot be read.
  std::optional<FolderIdentity> read() const;
  // Throws Failure when it cannot be written.
  void write(const FolderIdentity& identity);
  // Records the folder now at `path`; nothing when there is none. Never throws: logged.
  void record(const std::string& path);
  // Whether the program holds the folder at `path` paused (another folder stands there).
  bool held_at(const std::string& path) const;

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

}  // namespace durnavel::syncthing
