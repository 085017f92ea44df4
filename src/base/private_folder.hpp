#pragma once
// Folders no other account on the machine may enter: the program's own, and the ones it creates for the
// clients' documents.
#include <sys/types.h>

#include <filesystem>

namespace durnavel {

// Creates `folder` and each missing folder above it with mode 0700; folders that exist are left as they
// are. Answers whether `folder` is a folder afterwards. Never throws.
bool create_private_folder(const std::filesystem::path& folder);

// For the program's own folders where an earlier version left them open: takes the group's and others'
// rights away from `folder` if it exists. Never throws.
void keep_folder_private(const std::filesystem::path& folder);

// Whether other accounts on this computer can open the folder the clients' documents go to. One rule for
// the check and the closing: the folder read and closed is the one the path leads to, links followed, as
// the engine keeps the documents there.
enum class FolderPrivacy {
  Private,    // only this account opens it; also a folder not made yet (it is made so) or no folder at all
  Closable,   // this account's, and its group or others may list or search it
  StaysOpen,  // another account's (its owner opens it whatever its mode), another account can put another
              // folder in its place, or its file system does not keep modes
};
// Tries the file system with a scratch folder beside the folder (removed again) where the answer
// depends on it: a closable folder, or one not made yet. Blocking.
FolderPrivacy folder_privacy(const std::filesystem::path& folder);

// Whether another account can take the folder away and put another in its place: a folder on the way
// (links followed, and each link's own folder) that another account owns, or that others may write to
// without the sticky bit, or with it over an entry not this account's. Folders owned by the system are
// trusted. Never throws.
bool others_can_replace(const std::filesystem::path& folder);

struct FolderClosing {
  FolderPrivacy before;
  FolderPrivacy after;  // Private where it was closed; StaysOpen where it could not be
  // Where its modes were changed: the folder as it was found (device, inode) and its modes before.
  bool changed = false;
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t modes = 0;
};
// Takes the group's and others' rights away from a folder of this account that its group or others may
// open, and reads its modes again: `after` is Private only where the change held. Leaves any other alone.
// Never throws.
FolderClosing close_to_others(const std::filesystem::path& folder);

// Gives a folder close_to_others changed its modes back, for a folder that was not used after all. Left
// alone when it is another folder by now or its modes were changed again since. Never throws.
void reopen_to_others(const std::filesystem::path& folder, const FolderClosing& closing);

}  // namespace durnavel
