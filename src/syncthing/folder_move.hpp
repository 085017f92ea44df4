#pragma once
// The companies folder's content carried to the place the user chose, while the engine holds the folder
// paused: the files arrive with their names, sizes and times, so the engine's index still describes them
// there and the office sees nothing deleted, added or changed. Files the new place already holds with the
// same content are kept there, given the old file's time. On one file system entries are renamed; onto
// another they are copied under a temporary name, read back, compared and only then given their own name,
// and the originals are removed only once the engine works at the new place (move_finish).
//
// Every step can be told from the disk alone, so that a move stopped at any point (a failure, or the
// program ended) is undone or finished from its plan, which the caller keeps on disk before anything moves.
// While the content travels neither place carries the engine's marker, so a folder resumed at either place
// by then stops on the missing marker instead of calling absent files deleted. Blocking throughout: run on
// the blocking pool.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"

namespace durnavel::syncthing {

// The move could not be planned (a folder that cannot be read): nothing moved. {} is the cause.
inline constexpr std::string_view kMoveNotPlanned =
    "No s’ha pogut preparar el canvi d’ubicació ({}). No s’ha mogut cap fitxer.";
// A name the new place holds with other content: nothing is moved. {} is the folder-relative path.
inline constexpr std::string_view kMoveNameTaken =
    "La nova ubicació ja té «{}» amb un contingut diferent. No s’ha mogut cap fitxer.";
// The move stopped and everything went back. {} is the cause, in the user's words.
inline constexpr std::string_view kMoveUndone =
    "No s’han pogut moure els fitxers a la nova ubicació ({}). Tots continuen a la ubicació actual.";
// The move stopped and not everything went back. {}: the cause, the old place, the new place.
inline constexpr std::string_view kMoveHalfDone =
    "No s’han pogut moure tots els fitxers ({}). Una part és a {} i l’altra a {}. La sincronització queda en "
    "pausa: no la reprenguis fins que tots els fitxers tornin a ser junts.";

// The common causes of a stopped move, as the user reads them; the system's own words go to the log.
inline constexpr std::string_view kCauseNoPermission = "no hi ha permís per escriure-hi o per treure’ls";
inline constexpr std::string_view kCauseDiskFull = "no queda espai al disc";
inline constexpr std::string_view kCauseReadOnly = "el disc només es pot llegir";
inline constexpr std::string_view kCauseNameTooLong = "hi ha un nom massa llarg per a la nova ubicació";
inline constexpr std::string_view kCauseTaken = "un nom s’ha ocupat mentre es movien";
inline constexpr std::string_view kCauseEngine = "el motor de sincronització no ha acceptat la nova ubicació";
inline constexpr std::string_view kCauseOther = "error del sistema";

// What tells a file unchanged since it was looked at: a write, a rename over it or a change of its modes
// all change its change time.
struct FileStamp {
  std::uint64_t ino = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp stamp_of(const struct stat& info);

// One thing the move does to one entry of the folder. `path` is relative to both places.
struct FolderMoveStep {
  enum class Kind {
    Place,  // absent at the new place: carried there (renamed or copied)
    Same,   // the new place holds the same content: kept there, the old one removed at the end
  };
  Kind kind = Kind::Place;
  std::filesystem::path path;
  // The old place's entry as planned: a renamed entry keeps its inode, so the way back knows it as ours.
  FileStamp source;
  // Same: the new place's file's modification time before the move gave it the old one's.
  std::int64_t target_mtime_ns = 0;
  // Place: the files (links count as files) and bytes it carries, for the move's progress.
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};

// A folder on disk as the move first saw it: the same path naming another folder later is another place.
struct PlaceId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool operator==(const PlaceId&) const = default;
};
PlaceId place_id(const std::filesystem::path& folder);

struct FolderMovePlan {
  std::filesystem::path from;
  std::filesystem::path to;
  PlaceId from_place;
  PlaceId to_place;
  bool renames = false;  // one file system: entries are renamed, not copied
  bool from_had_marker = false;
  bool to_had_marker = false;
  std::vector<FolderMoveStep> steps;
  // What the move carries, for its progress: files (links count as files) and their bytes.
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};

// How far a long piece of the move is: items (files) done of all, and for a move, bytes done of all.
struct MoveCount {
  std::size_t done = 0;
  std::size_t total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
};
using MoveProgress = std::function<void(const MoveCount&)>;

// Decides every step before anything changes. Throws Failure(kMoveNameTaken) for a name whose content
// differs at the new place (a file against another file, a folder or a link): first for the ones that
// differ in kind or size, then, reading both, for files of the same size. That reading can take long on a
// big copy: `comparing` (when given) hears at its start and after each file how many are compared. The
// engine's marker is left to the move itself; the new place's own ignore list, when it differs, is kept
// there and the old one stays behind. Other kinds of entries (sockets, pipes) are no documents and stay
// behind.
FolderMovePlan plan_folder_move(const std::filesystem::path& from, const std::filesystem::path& to,
                                const MoveProgress& comparing = {});

// A file copied to the new place, with its original's stamp as it was read: the finish removes the
// original only while it still has that stamp.
struct CopiedFile {
  std::filesystem::path path;
  FileStamp source;
};

// What a carried-out move did that its finish needs.
struct FolderMove {
  FolderMovePlan plan;
  std::vector<CopiedFile> copied;  // copies only: every file copied
};

// The failure of a move that stopped after something moved, of kind MoveStopped: kMoveUndone when
// everything went back (`back`), else kMoveHalfDone. `cause` is in the user's words (move_cause).
Failure move_stopped(bool back, std::string_view cause, const std::filesystem::path& from,
                     const std::filesystem::path& to);
// The user's words for the system error that stopped a move (0: none known).
std::string_view move_cause(int error);

// Carries out the plan, telling `progress` (when given) at the start and as files arrive. On a failure
// it undoes what it did and throws move_stopped().
FolderMove move_folder_content(FolderMovePlan plan, const MoveProgress& progress = {});

// Puts back what the plan's move did, however far it went, from what the disk shows: a renamed entry goes
// back, a copy is removed only where it still matches its original, temporary copies go. Answers whether
// everything went back; only then does the old place carry the marker again. Never throws.
bool undo_folder_move(const FolderMovePlan& plan) noexcept;

}  // namespace durnavel::syncthing
