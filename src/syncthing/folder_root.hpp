#pragma once
// The engine's folder root holds the clients' documents: no other account may read them.
#include <string>

namespace durnavel::syncthing {

// Before the engine is given `path` as a folder: a missing folder (and each missing one above it) is made
// the user's alone (0700); an existing folder that other accounts can enter is the user's choice and is
// left as it is, with a warning logged. Never throws: the engine reports what it cannot use.
void prepare_folder_root(const std::string& path);

}  // namespace durnavel::syncthing
