#pragma once
// What a package may hold: relative paths inside its own tree, and links that stay inside it.
#include <filesystem>
#include <optional>
#include <string_view>

namespace durnavel::autoupdate {

// The entry's path below the staging folder: relative, "./" prefixes and a trailing "/" dropped, empty for
// the folder itself ("./"); nullopt for an absolute path, a ".." component, an empty name or a NUL byte.
std::optional<std::filesystem::path> package_entry_path(std::string_view name);

// Whether a symbolic link's target is sure to stay inside the tree: relative and without "..".
bool link_stays_inside(std::string_view target);

}  // namespace durnavel::autoupdate
