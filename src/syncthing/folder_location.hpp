#pragma once
// A new place for the companies folder, looked at before the engine is told about it. The engine keeps an
// index of what the folder held and compares the place with it: pointed at a place that does not hold those
// files, it would tell the office they were deleted. So the folder's content is carried there while the
// folder is paused, and the index kept; where the user already moved the folder whole the index is kept as
// it is; and where the old place no longer holds the folder the engine forgets the index and joins the
// office afresh, taking the office's files and sending what the place holds, deleting nothing.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/private_folder.hpp"

namespace durnavel::syncthing {

// The engine's folder marker: it scans a folder only where this is found.
inline constexpr std::string_view kFolderMarker = ".stfolder";
// The engine's ignore list, in the folder's root.
inline constexpr std::string_view kIgnoreFile = ".stignore";

inline constexpr std::string_view kLocationNotAbsolute = "La ubicació triada no és una ruta completa";
inline constexpr std::string_view kLocationInsideCurrent =
    "La nova ubicació no pot ser dins de la carpeta actual";
inline constexpr std::string_view kLocationHoldsCurrent =
    "La nova ubicació no pot contenir la carpeta actual";
inline constexpr std::string_view kLocationNotCreated = "No s’ha pogut crear la carpeta triada";
inline constexpr std::string_view kLocationNotFolder = "La ubicació triada no és una carpeta";
inline constexpr std::string_view kLocationNotWritable = "No es pot escriure a la ubicació triada";

enum class IndexRoad {
  // The same folder under another spelling: only the text changes.
  Unchanged,
  // The folder was moved there whole, marker included, and the old place holds no marker: the index
  // still describes what lies there.
  Keep,
  // The old place holds the folder (its marker): its content is carried to the new place, and the index
  // with it.
  Move,
  // Neither place holds the folder: the engine starts again from an empty index there.
  Fresh,
};

// Pure: how the engine is moved from `current` to `chosen` (both absolute, normal, links resolved). Throws
// Failure(kLocationInsideCurrent) when `chosen` lies inside `current` and Failure(kLocationHoldsCurrent)
// when it holds it: the place would hold part of the office's folder, or the folder itself one level down.
IndexRoad index_road(const std::filesystem::path& current, const std::filesystem::path& chosen,
                     bool current_has_marker, bool chosen_has_marker);

// The chosen place made ready for the folder.
struct NewLocation {
  IndexRoad road = IndexRoad::Unchanged;
  // The chosen place with its links followed, as far as it exists: a link to a folder is that folder, so
  // the files go there and the engine works there.
  std::string place;
  // What was changed to close it to other accounts, given back by give_back_new_location.
  FolderClosing closing{FolderPrivacy::Private, FolderPrivacy::Private};
};

// Looks at both places on disk and decides the road. A missing chosen folder is created as the set-up
// creates one (the user's alone); an existing one other accounts can open is closed to them. Throws
// Failure with the user's text, its modes as they were, when `chosen` is not a full path, cannot be
// created, is not a folder, cannot be written to, or lies inside or around `current`. Blocking: run it on
// the blocking pool.
NewLocation prepare_new_location(const std::string& current, const std::string& chosen);

// For a change that did not go to the chosen place after all (refused or failed): the folder's modes as
// they were. Blocking.
void give_back_new_location(const NewLocation& location);

}  // namespace durnavel::syncthing
