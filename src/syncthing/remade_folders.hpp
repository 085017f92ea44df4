#pragma once
// Directories deleted and made again at the same path, whose changes the engine's file watcher no longer
// sees (Syncthing 1.19 keeps watching the directory that is gone, not the new one at its place). Fed the
// engine's disk-change events, it says which folder's watcher must start again, at most once per
// kRepairSpacing for a folder: a new watcher watches what is on disk now, and its start rescans the folder.
// Told too when the event stream lost events (the engine keeps only its latest 1,000; a large deletion
// overflows them): a deletion may then have gone unseen (events_lost).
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
  // Events were lost before the changes noted next. Which folder they came from is unknown, so every folder,
  // also one not seen yet, takes its next directory made, or an item made in a directory that items were
  // deleted from, as made again. Only such a change needs the watcher: a loss without one (a large deletion
  // alone, a large pull into existing directories) costs no rescan.
  void events_lost();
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
    unsigned losses_covered = 0;  // the losses before its watcher last started again
  };
  std::map<std::string, Folder> folders_;
  unsigned losses_ = 0;  // events_lost calls since the engine started
};

}  // namespace durnavel::syncthing
