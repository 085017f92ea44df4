#pragma once
// Whether the folder at the companies folder's place is still the folder the program set up there. Another
// account that can write where the folder lies may rename it away and put an empty folder with a marker in
// its place: the engine's next scan would take every file as deleted and tell the office. The program
// pauses such a folder first and tells it; it resumes it when the folder is back.
#include <cstdint>
#include <optional>

#include "base/asio.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/folder_place.hpp"
#include "monitor/overview_decision.hpp"
#include "monitor/primary_folder.hpp"
#include "syncthing/folder_identity.hpp"

namespace durnavel::monitor {

// What a refresh does about the folder at the place (`now`, none when there is no folder) and the record.
enum class IdentityStep {
  Nothing,
  Record,    // a place not recorded yet, seen whole (its marker there): recorded as the folder
  Count,     // another folder stands at the recorded place: count what of the index is missing there
  StayHeld,  // paused by the program, and still another folder: told
  Release,   // paused by the program, and the folder is back: resumed
};
IdentityStep decide_identity(const std::optional<syncthing::FolderIdentity>& recorded,
                             const std::optional<syncthing::FolderIdentity>& now, const std::string& path,
                             bool paused, bool marker);

// After Count: Hold (pause, files are gone), Record (nothing missing: the same files in another folder,
// as a copy put back or a disk mounted again), or Nothing while the count is not sure.
enum class CountedStep { Nothing, Record, Hold };
CountedStep decide_counted(const MissingCount& count);

struct IdentityVerdict {
  bool held = false;     // paused by the program: told as FolderReplaced, whatever the engine says
  bool resumed = false;  // the program resumed it: its status is to be read again
  std::uint64_t missing = 0;
};

// Looks at the place and acts as decided: a hold pauses the folder in the engine, then records it and
// logs it; a release records it, then resumes the folder. Without the record in `engine`, nothing.
// Throws the engine client's Failure where a pause or resume fails (the next refresh tries again).
Task<IdentityVerdict> check_identity(EngineAccess engine, PrimaryFolder folder, Blocking blocking);

// Whether the program holds the folder at `path` paused. Blocking.
bool held_by_program(const EngineAccess& engine, const std::string& path);

}  // namespace durnavel::monitor
