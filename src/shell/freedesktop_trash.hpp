#pragma once
// The freedesktop.org trash, written relative to held directory descriptors so that a folder swapped for
// a link while items are trashed cannot make it move anything else: the item is renamed from the held
// directory straight into the trash's "files" folder, after its record went into "info". Files on the
// home's device go to $XDG_DATA_HOME/Trash; files on another device to "$topdir/.Trash-$uid" of their
// mount, created private when missing.
#include <vector>

#include "shell/facilities.hpp"

namespace durnavel::shell {

// Moves every item to the trash. Checks first that each one exists and has a trash on its device, so that
// a refusal leaves all of them in place; a failure part-way names the item and how many went before it.
// Throws Failure.
void move_to_trash(const std::vector<TrashItem>& items);

}  // namespace durnavel::shell
