#pragma once
// Folder-relative paths of the companies folder: the one key form that the page, the listing and the move
// plans compare byte by byte, and the one gate through which a path from the page reaches the disk.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.hpp"

namespace durnavel::browse {

namespace text {
inline constexpr std::string_view folder_missing = "No es troba la carpeta";
inline constexpr std::string_view invalid_path = "Camí no vàlid";
inline constexpr std::string_view item_gone = "Aquest element ja no és en aquest ordinador";
inline constexpr std::string_view no_folder = "No hi ha cap carpeta configurada";
}  // namespace text

// Backslashes become "/", the text goes to NFC, and all leading "/" collapse into one: "" and "/" give
// "/", "Client A\\f.pdf" gives "/Client A/f.pdf". Inner and trailing separators stay. Never fails.
// A text that holds a "/" is already in key form: a backslash there is part of a name (a name may hold
// one here), so "/Client/a\\b.pdf" keeps it.
std::string normalize_rel_path(std::string_view rel);

// The canonical path of the existing item that `rel` names below `root`, guaranteed to lie inside the
// canonical root. `rel` is split at "/" and "\\", empty segments skipped. Throws Failure with
// "No es troba la carpeta" (the root cannot be canonicalised), "Camí no vàlid" (a "." or ".." segment, a
// NUL byte, or an item that resolves outside the root) or "Aquest element ja no és en aquest ordinador"
// (the item does not exist or cannot be reached).
std::filesystem::path resolve_inside(const std::filesystem::path& root, std::string_view rel);

// resolve_inside with the root taken from the stored overview's folder path; none throws
// "No hi ha cap carpeta configurada".
std::filesystem::path resolve_synced_path(const std::optional<std::string>& folder_path,
                                          std::string_view rel);

// The item that `rel` names itself, for operations that act on it rather than on what a link points to:
// its containing directory canonical, its own name kept (so a symbolic link stays the link). The item
// must resolve inside the root as resolve_inside demands, with its failure texts. For the root itself
// (an empty `rel`) it is the canonical root.
struct SyncedItem {
  std::filesystem::path path;    // the item itself: canonical parent joined with its own name
  std::filesystem::path parent;  // canonical directory that holds it
};
SyncedItem resolve_item_inside(const std::filesystem::path& root, std::string_view rel);

// True when the item itself (links not followed) is a regular file.
bool is_plain_file(const std::filesystem::path& item);

// An item of the companies folder held open. The path is checked as resolve_inside does; then the item is
// opened below a descriptor of the root along its canonical path with no link allowed on the way, so a
// directory swapped for a link in the meantime makes the call fail instead of leading outside. Every later
// operation acts through the descriptor, which keeps naming the same item whatever happens to its path.
struct HeldPath {
  UniqueFd fd;                 // O_PATH descriptor of the item
  std::filesystem::path path;  // its canonical path when it was opened, for messages and the desktop
};
HeldPath hold_inside(const std::filesystem::path& root, std::string_view rel);

// The item itself (a link stays the link) through its held parent directory.
struct HeldItem {
  HeldPath parent;
  std::string name;  // its name in the parent, as the bytes on disk; "." for the root
  std::filesystem::path path;
};
HeldItem hold_item_inside(const std::filesystem::path& root, std::string_view rel);

// True when the item itself is a regular file now; `info` receives its metadata when given.
bool is_plain_file(const HeldItem& item, struct stat* info = nullptr);

// True when the held item is a directory.
bool is_directory(const HeldPath& held);

}  // namespace durnavel::browse
