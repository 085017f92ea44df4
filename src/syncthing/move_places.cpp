#include "syncthing/move_places.hpp"

#include <sys/stat.h>

#include "syncthing/engine_config.hpp"
#include "syncthing/move_journal.hpp"

namespace durnavel::syncthing {

std::optional<std::string> MovePlaces::other_place(const std::string& folder_path) {
  struct stat info {};
  if (::lstat(journal_path(engine_home_).c_str(), &info) != 0) return std::nullopt;
  const Stamp stamp{info.st_dev, info.st_ino, info.st_size,
                    info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
                    info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec};

  std::lock_guard lock(mutex_);
  if (stamp_ != stamp) {
    stamp_ = stamp;
    read_.reset();
    try {
      if (const auto journal = read_move_journal(engine_home_)) {
        read_ = Read{journal->move.plan.from.string(), journal->move.plan.to.string()};
      }
    } catch (const std::exception&) {
      // A journal nobody can read names no place.
    }
  }
  if (!read_) return std::nullopt;
  if (same_place(read_->from, folder_path)) return read_->to;
  if (same_place(read_->to, folder_path)) return read_->from;
  return std::nullopt;
}

}  // namespace durnavel::syncthing
