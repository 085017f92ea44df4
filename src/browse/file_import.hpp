#pragma once
// Import of files dropped onto the page: each is copied into a directory of the companies folder under a
// free name. A copy never replaces an existing item and never leaves a partial file behind.
#include <filesystem>
#include <string>
#include <vector>

#include "base/runtime.hpp"

namespace durnavel::browse {

inline constexpr std::string_view kNotADirectoryText = "No és una carpeta";

// Copies every source into `destination`, in order, each created exclusively under its own name or the
// first free numbered one, and answers the names given. Only documents are imported: regular files (links
// followed) outside the kernel's own file systems. When any source is not one, nothing is copied and it
// throws "No s’ha pogut copiar {name}: és una carpeta", "…: no és un fitxer" or "…: ja no existeix". On a
// failed copy throws "No s’ha pogut copiar {name}: {error}" and stops; earlier copies stay, the failed one
// is removed.
std::vector<std::string> copy_into_folder(const std::vector<std::string>& sources,
                                          const std::filesystem::path& destination);

// The same into the directory held by the descriptor `dir_fd`, which stays the directory the caller
// checked whatever happens to its path meanwhile.
std::vector<std::string> copy_into_directory(const std::vector<std::string>& sources, int dir_fd);

// Resolves and holds `into` inside the folder at `folder_root`, checks it is a directory and copies the
// sources into the held directory.
std::vector<std::string> import_into(const std::filesystem::path& folder_root, const std::string& into,
                                     const std::vector<std::string>& sources);

// import_into on the runtime's blocking pool. Throws Failure with the path texts, "No és una carpeta" or
// the copy's text.
Task<std::vector<std::string>> import_files(Runtime& runtime, std::string folder_root, std::string into,
                                            std::vector<std::string> sources);

}  // namespace durnavel::browse
