#pragma once
// Directories deleted and made again at the same path, whose changes the engine's file watcher no longer
// sees (Syncthing 1.19 keeps watching the directory that is gone, not the new one at its place). Fed the
// engine's disk-change events, it says which folder's watcher must start again, at most once per
// kRepairSpacing for a folder: a new watcher watches what is on disk now, and its start rescans the folder.
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace durnavel::syncthing {

// One item the engine found changed on disk (LocalChangeDetected) or changed there itself while pulling
// (RemoteChangeDetected): its folder, its folder-relative "/"-separated path, whether it is a directory,
// and whether it is gone.
struct DiskChange {
  std::string folder;
  std::string path;
  bool is_dir = false;
  bool deleted = false;
};

// A watcher restart rescans the whole folder (about 8 s of the engine's time on 100,000 files): a run of
// re-made directories shares one.
inline constexpr std::chrono::seconds kRepairSpacing{30};

class RemadeFolders {
 public:
  using Clock = std::chrono::steady_clock;

  void note(const DiskChange& change);
  // The folders whose watcher is due for a restart at `now`.
  std::vector<std::string> due(Clock::time_point now) const;
  // The watcher of `folder` started again at `now`: it watches what is there now, so what vanished before
  // no longer matters.
  void restarted(const std::string& folder, Clock::time_point now);
  // A restart that failed is tried again after the spacing.
  void failed(const std::string& folder, Clock::time_point now);
  // A new engine process watches everything afresh.
  void forget_all();

 private:
  struct Folder {
    std::set<std::string> gone;     // directories reported deleted
    std::set<std::string> emptied;  // directories something below was deleted from
    bool repair = false;
    bool tried = false;  // a restart was made or tried at `last`
    Clock::time_point last{};
  };
  std::map<std::string, Folder> folders_;
};

}  // namespace durnavel::syncthing
