#include "monitor/conflict_copies.hpp"

#include <string_view>
#include <system_error>

namespace durnavel::monitor {

namespace {

constexpr std::string_view kMarker = ".sync-conflict-";

bool engine_folder(const std::string& name) { return name == ".stfolder" || name == ".stversions"; }

}  // namespace

std::uint64_t count_conflict_copies(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  std::uint64_t count = 0;
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it.depth() == 0 && engine_folder(name)) {
      it.disable_recursion_pending();
      continue;
    }
    if (name.find(kMarker) != std::string::npos) ++count;
  }
  return count;
}

std::optional<std::uint64_t> ConflictCopiesMemo::kept(const std::string& root, std::uint64_t sequence,
                                                      bool settled) {
  std::lock_guard lock(mutex_);
  if (known_ && known_->root == root && (known_->sequence == sequence || !settled)) return known_->count;
  return std::nullopt;
}

std::uint64_t ConflictCopiesMemo::count(const std::string& root, std::uint64_t sequence) {
  {
    std::lock_guard lock(mutex_);
    if (known_ && known_->root == root && known_->sequence == sequence) return known_->count;
  }
  // Counted outside the lock: a refresh that finds the memo stale never waits for another's walk.
  const std::uint64_t count = count_conflict_copies(root);
  std::lock_guard lock(mutex_);
  known_ = Known{root, sequence, count};
  return count;
}

}  // namespace durnavel::monitor
