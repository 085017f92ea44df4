#pragma once
// The engine's conflict copies in the companies folder: when two people change one file at once, the engine
// keeps both, the other as "<name>.sync-conflict-<date>-<time>-<device>.<ext>". Each is a problem for the
// user to settle, though the engine reports no error for it.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace durnavel::monitor {

// The items below `root` whose name holds ".sync-conflict-", the engine's own folders (".stfolder",
// ".stversions") left out. What cannot be read counts as none.
std::uint64_t count_conflict_copies(const std::filesystem::path& root);

// The count last taken of a folder, kept while the engine's index of the folder has not changed (its
// `sequence`): a refresh after each of the engine's answers would otherwise walk the whole folder.
class ConflictCopiesMemo {
 public:
  std::uint64_t count(const std::string& root, std::uint64_t sequence);
  // The count kept for `root` while it still holds: the index unchanged, or the folder not yet settled (files
  // still arriving or being scanned), when a walk per refresh would cost the whole sync. None when the folder
  // must be walked again.
  std::optional<std::uint64_t> kept(const std::string& root, std::uint64_t sequence, bool settled);

 private:
  struct Known {
    std::string root;
    std::uint64_t sequence = 0;
    std::uint64_t count = 0;
  };
  std::mutex mutex_;
  std::optional<Known> known_;
};

}  // namespace durnavel::monitor
