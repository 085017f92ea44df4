#pragma once
// The companies folder's content carried to the place the user chose, while the engine holds the folder
// paused: the files arrive with their names, sizes and times, so the engine's index still describes them
// there and the office sees nothing deleted, added or changed. Files the new place already holds with the
// same content are kept there, given the old file's time. On one file system entries are renamed; onto
// another they are copied, read back and compared, and the old ones removed only once the engine works at
// the new place.
//
// While the content travels neither place carries the engine's marker, so a folder resumed at either place
// by then stops on the missing marker instead of calling absent files deleted. Blocking throughout: run on
// the blocking pool.
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"

namespace durnavel::syncthing {

// A name the new place holds with other content: nothing is moved. {} is the folder-relative path.
inline constexpr std::string_view kMoveNameTaken =
    "La nova ubicació ja té «{}» amb un contingut diferent. No s'ha mogut cap fitxer.";
// The move stopped and everything went back. {} is the technical reason.
inline constexpr std::string_view kMoveUndone =
    "No s'han pogut moure els fitxers a la nova ubicació ({}). Tots continuen a la ubicació actual, i la "
    "sincronització queda en pausa.";
// The move stopped and not everything went back. {}: the reason, the old place, the new place.
inline constexpr std::string_view kMoveHalfDone =
    "No s'han pogut moure tots els fitxers ({}). Una part és a {} i l'altra a {}. La sincronització queda en "
    "pausa: no la reprenguis fins que tots els fitxers tornin a ser junts.";

// One thing the move does to one entry of the folder.
struct FolderMoveStep {
  enum class Kind {
    Place,  // absent at the new place: carried there (renamed or copied)
    Same,   // the new place holds the same content: kept there, the old one removed at the end
  };
  Kind kind;
  std::filesystem::path from;
  std::filesystem::path to;
};

struct FolderMovePlan {
  std::vector<FolderMoveStep> steps;
  // Folders present at both places, whose contents are merged; removed from the old place once empty,
  // deepest first.
  std::vector<std::filesystem::path> merged;
};

// Told how far a long piece of the move is: how many of its items are done, and how many it has.
using MoveProgress = std::function<void(std::size_t done, std::size_t total)>;

// Decides every step before anything changes. Throws Failure(kMoveNameTaken) for a name whose content
// differs at the new place (a file against another file, a folder or a link): first for the ones that
// differ in kind or size, then, reading both, for files of the same size. That reading can take long on a
// big copy: `comparing` (when given) hears at its start and after each file how many are compared. The
// engine's marker is left to the move itself; the new place's own ignore list, when it differs, is kept
// there and the old one stays behind. Other kinds of entries (sockets, pipes) are no documents and stay
// behind.
FolderMovePlan plan_folder_move(const std::filesystem::path& from, const std::filesystem::path& to,
                                const MoveProgress& comparing = {});

// What a carried-out move did, in order, to be finished or undone.
struct FolderMove {
  struct Done {
    enum class Kind { Renamed, Copied, Touched } kind;
    std::filesystem::path from;
    std::filesystem::path to;
    struct timespec times[2] = {};  // Touched: the new place's file's times before
  };
  std::filesystem::path from;
  std::filesystem::path to;
  FolderMovePlan plan;
  std::vector<Done> done;
  bool from_had_marker = false;
  bool to_had_marker = false;
};

// The failure of a move that stopped after something moved, of kind MoveStopped: kMoveUndone when
// everything went back (`back`), else kMoveHalfDone.
Failure move_stopped(bool back, std::string_view reason, const std::filesystem::path& from,
                     const std::filesystem::path& to);

// Carries out the plan, telling `progress` (when given) at the start and after each step. On a failure it
// undoes what it did and throws move_stopped().
FolderMove move_folder_content(const std::filesystem::path& from, const std::filesystem::path& to,
                               FolderMovePlan plan, const MoveProgress& progress = {});

// Puts back what the move did (the engine was not switched after all). Answers whether everything went
// back; only then does the old place carry the marker again. Never throws.
bool undo_folder_move(FolderMove& move) noexcept;

// Once the engine works at the new place: removes what the old place still holds of the moved content
// (the originals of copies and of files the new place already had). Never throws; what stays is logged.
void finish_folder_move(const FolderMove& move) noexcept;

}  // namespace durnavel::syncthing
