#pragma once
// Removing a folder tree that a package or an interrupted unpack left, whatever the modes of its folders:
// a read-only folder would otherwise keep its entries, and the tree, in place.
#include <filesystem>

namespace durnavel::autoupdate {

// Removes `path` and everything below it, making each folder writable and searchable first. Links are
// removed, never followed. Answers false when something stayed.
bool remove_tree(const std::filesystem::path& path);

}  // namespace durnavel::autoupdate
