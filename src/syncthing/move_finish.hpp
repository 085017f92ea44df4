#pragma once
// The end of a move of the companies folder's content, once the engine works at the new place: the old place
// is cleared of what the move carried, and whatever the user saved there while the move ran follows it.
//
// Nothing at the old place is removed unless it was carried and is unchanged since: a file saved or changed
// there meanwhile is carried too (file by file, never a whole folder at once), a folder goes only once empty,
// and the old place is gone through again until a round finds nothing new. What cannot follow (the new place
// holds its name with a file of its own) stays where it is and is counted. Blocking: run on the blocking
// pool.
#include <cstddef>
#include <vector>

#include "syncthing/folder_move.hpp"

namespace durnavel::syncthing {

// What the finish did with work saved at the old place while the move ran.
struct FinishReport {
  std::size_t carried = 0;  // files changed or made at the old place meanwhile, now at the new place
  std::size_t kept = 0;     // documents left at the old place: the new place holds their names
};

// Documents the user deleted at the old place after the move carried them: their copies at the new place,
// still the move's own, are to go too, so that the office hears of the deletion. Asked before anything of
// the old place is removed: after that, an original gone may be one the finish removed itself.
std::vector<CopiedFile> deleted_meanwhile(const FolderMove& move) noexcept;

// Removes the new place's copies of those documents (where still the move's own), and the folders the move
// made for them once empty and gone at the old place. Answers how many files went. Never throws.
std::size_t remove_deleted_copies(const FolderMovePlan& plan,
                                  const std::vector<CopiedFile>& deleted) noexcept;

// Clears the old place and carries what was saved there meanwhile. Never throws; what stays is logged.
FinishReport finish_folder_move(const FolderMove& move) noexcept;

}  // namespace durnavel::syncthing
