#pragma once
// The record on disk of a move of the companies folder's content under way: where from, where to, every
// step planned, and once the content has arrived, every file copied. It is written before anything moves
// and removed once the move is finished or undone, so that a move the program did not live to end (a
// crash, a log-out, the machine stopping) is ended at the next start before the folder syncs again.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "syncthing/folder_move.hpp"

namespace durnavel::syncthing {

inline constexpr std::string_view kMoveJournalName = "folder-move.json";

struct MoveJournal {
  std::string folder_id;
  bool ran_before = false;  // the folder was syncing when the move began: it resumes once the move ends
  bool carried = false;     // the content has arrived: from here the engine may already work at `to`
  // The finish has begun removing at the old place: from here an original gone may be one it removed, never
  // taken for the user's deletion. A record of an older version, which does not say, counts as finishing.
  bool finishing = false;
  // Documents the user deleted at the old place during the move, their copies deleted at the new place.
  std::vector<CopiedFile> deleted;
  FolderMove move;
};

// The journal as text and back. Paths travel byte for byte (any name the disk allows). Reading throws
// Failure on a text that is not such a journal: places that are not full paths, or a document's path that is
// not inside the folder (absolute, empty, or with a `.` or `..` part).
std::string journal_text(const MoveJournal& journal);
MoveJournal journal_from_text(std::string_view text);

// `<engine home>/folder-move.json`.
std::filesystem::path journal_path(const std::filesystem::path& engine_home);
// Written whole or not at all, flushed to disk before it answers. Throws Failure.
void write_move_journal(const std::filesystem::path& engine_home, const MoveJournal& journal);
// None when there is no journal. A journal that is not a regular file or cannot be read as one throws
// Failure: a move may be half done, and nobody can tell where its files are.
std::optional<MoveJournal> read_move_journal(const std::filesystem::path& engine_home);
// Answers whether no journal is left.
bool remove_move_journal(const std::filesystem::path& engine_home) noexcept;
// Moves a journal the start must not act on out of the way, kept beside it for support under a name of its
// own
// (`folder-move.json.set-aside-<time>`). Answers that name, none when it could not be moved.
std::optional<std::filesystem::path> set_aside_move_journal(
    const std::filesystem::path& engine_home) noexcept;

}  // namespace durnavel::syncthing
