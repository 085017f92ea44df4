#include "syncthing/remade_folders.hpp"

namespace durnavel::syncthing {

namespace {

// "a", "a/b" for "a/b/c": the directories that hold `path`.
std::vector<std::string> ancestors(const std::string& path) {
  std::vector<std::string> found;
  for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash > 0) found.push_back(path.substr(0, slash));
  }
  return found;
}

}  // namespace

void RemadeFolders::note(const DiskChange& change) {
  if (change.path.empty()) return;
  Folder& folder = folders_[change.folder];
  const auto holders = ancestors(change.path);
  if (change.deleted) {
    // Kept from the items below a deleted directory too: a large deletion can reach the event stream
    // without the directory's own event, which the engine sends first.
    folder.emptied.insert(holders.begin(), holders.end());
    if (change.is_dir) folder.gone.insert(change.path);
    return;
  }
  // After lost events any directory may have been deleted unseen, and one that items were deleted from may
  // be gone itself: the engine sends a directory's own event first, so an overflow drops it first.
  const bool unseen_deletions = folder.losses_covered < losses_;
  const auto deleted = [&](const std::string& dir) {
    return folder.gone.count(dir) > 0 || (unseen_deletions && folder.emptied.count(dir) > 0);
  };
  bool remade = change.is_dir && (unseen_deletions || folder.gone.count(change.path) > 0 ||
                                  folder.emptied.count(change.path) > 0);
  // Something new below a directory that was deleted: it was made again, even when its own event was lost
  // (a large restore overflows the events as a large deletion does).
  for (const auto& holder : holders) remade = remade || deleted(holder);
  if (remade) folder.repair = true;
}

void RemadeFolders::events_lost() { ++losses_; }

std::vector<std::string> RemadeFolders::due(Clock::time_point now) const {
  std::vector<std::string> folders;
  for (const auto& [id, folder] : folders_) {
    if (folder.repair && (!folder.tried || now - folder.last >= kRepairSpacing)) folders.push_back(id);
  }
  return folders;
}

void RemadeFolders::restarted(const std::string& folder, Clock::time_point now) {
  Folder& state = folders_[folder];
  state = Folder{};
  state.losses_covered = losses_;
  state.tried = true;
  state.last = now;
}

void RemadeFolders::failed(const std::string& folder, Clock::time_point now) {
  Folder& state = folders_[folder];
  state.tried = true;
  state.last = now;
}

void RemadeFolders::forget_all() {
  folders_.clear();
  losses_ = 0;
}

}  // namespace durnavel::syncthing
