#pragma once
// Acting on items of the companies folder through the desktop: open a folder or a file with its default
// handler, show a file in the file manager, move files to the trash. Every path goes through
// resolve_synced_path with the folder path of the stored overview (none: "No hi ha cap carpeta
// configurada").
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/facilities.hpp"

namespace durnavel::browse {

// Opens `path` (none or "" or "/": the folder itself); "No s’ha pogut obrir la carpeta" when it fails.
void open_sync_folder(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                      const std::optional<std::string>& path);

// Opens the item with its default application (a directory in the file manager);
// "No s’ha pogut obrir el fitxer" when it fails.
void open_synced_file(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                      const std::string& path);

// Shows the item selected in the file manager; "No s’ha pogut mostrar el fitxer" when it fails.
void reveal_synced_file(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                        const std::string& path);

// Moves the files to the trash in one operation and answers how many went (two spellings of one file count
// once). Items are held through their directories, so what goes is what was checked. Every path must resolve
// and name a regular file itself (a link is refused: "Només es poden eliminar fitxers") before anything is
// touched; a failing trash logs its description and throws "No s’han pogut eliminar els fitxers".
std::uint64_t delete_synced_files(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                                  const std::vector<std::string>& paths);

}  // namespace durnavel::browse
