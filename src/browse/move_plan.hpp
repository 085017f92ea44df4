#pragma once
// Moves of files between folders of the companies folder, in two steps: a plan made without touching the
// disk (which the page reports to the service first), then its execution, item by item.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/planned_move.hpp"

namespace durnavel::browse {

// Plans moving each file of `paths` into `into` (all folder-relative, below `root`) under its own name or
// the first numbered name that is free on disk and not chosen earlier in the plan; files already in
// `into` are left out. All or nothing: throws Failure with the path texts, "No és una carpeta",
// "Només es poden moure fitxers" (a directory, a link or another non-file), "Camí no vàlid" or, when no
// free name is left, "No s’ha pogut moure {name}".
std::vector<PlannedMove> build_move_plan(const std::filesystem::path& root,
                                         const std::vector<std::string>& paths, const std::string& into);

// Carries the plan out in order and answers the number of files moved. Stops at the first failing item
// with its text, keeping the moves before it: the path texts, "Només es poden moure fitxers",
// "Camí no vàlid" (a `to` that is not a directory and a plain file name), "Ja hi ha un fitxer anomenat
// {name} a la carpeta de destí" (also when the target appears during the move) or
// "No s’ha pogut moure {name}". The failure's item is the `to` of the entry it stopped at.
std::uint64_t apply_moves(const std::filesystem::path& root, const std::vector<PlannedMove>& plan);

}  // namespace durnavel::browse
