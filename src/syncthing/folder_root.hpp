#pragma once
// The engine's folder root holds the clients' documents: no other account may read them.
#include <string>

namespace durnavel::syncthing {

// What becomes of an existing folder root that other accounts can open.
enum class OpenFolder {
  Close,  // the set-up, which has told the user: only this account may enter it from now on
  Warn,   // left as it is, with a warning logged
};

// Before the engine is given `path` as a folder: a missing folder (and each missing one above it) is made
// the user's alone (0700); an existing folder that other accounts can open is closed or left with a
// warning, as `when_open` says. Never throws: the engine reports what it cannot use.
void prepare_folder_root(const std::string& path, OpenFolder when_open = OpenFolder::Warn);

}  // namespace durnavel::syncthing
