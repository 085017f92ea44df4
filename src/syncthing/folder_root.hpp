#pragma once
// The engine's folder root holds the clients' documents: no other account may read them.
#include <string>

#include "base/private_folder.hpp"

namespace durnavel::syncthing {

// Before the engine is given `path` as a folder: a missing folder (and each missing one above it) is made
// the user's alone (0700); an existing folder that other accounts can open is closed the same way where it
// can be (folder_privacy), as the set-up and a location change have told the user, and logged where it
// cannot. Never throws: the engine reports what it cannot use. Answers what it changed of an existing
// folder, for reopen_folder_root.
FolderClosing prepare_folder_root(const std::string& path);

// For a folder prepare_folder_root closed that the engine is not given after all (a location change that
// was refused or failed): its modes as they were, and logged. Never throws. Blocking.
void reopen_folder_root(const std::string& path, const FolderClosing& closing);

// For a folder root an earlier version left open to other accounts (it closed none): closes it the way the
// set-up does, the folder itself this account's alone, which shuts everything below it, and logs it.
// Answers whether it closed it; a folder that is missing, already closed or not this account's is left
// alone (the last logged). Never throws. Blocking.
bool close_left_open(const std::string& path);

}  // namespace durnavel::syncthing
