#include "syncthing/folder_location.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/failure.hpp"
#include "syncthing/folder_root.hpp"

namespace durnavel::syncthing {

namespace fs = std::filesystem;

namespace {

// A path's names, without the empty one a trailing separator leaves.
std::vector<fs::path> names_of(const fs::path& path) {
  std::vector<fs::path> names;
  for (const auto& name : path)
    if (!name.empty()) names.push_back(name);
  return names;
}

// Whether `inner` begins with every name of `outer`.
bool starts_with(const std::vector<fs::path>& inner, const std::vector<fs::path>& outer) {
  return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

bool has_marker(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder / kFolderMarker, ec);
}

// The place as the engine will reach it: links resolved, as far as it exists.
fs::path resolved(const fs::path& place) {
  std::error_code ec;
  auto path = fs::weakly_canonical(place, ec);
  return ec ? place.lexically_normal() : path;
}

// Whether files can be made in `folder`: the engine writes its marker and the office's files there. The
// rights alone do not tell (a read-only disk, an administrator's account), so a hidden file is made and
// removed again.
bool can_write_in(const fs::path& folder) {
  std::string probe = (folder / ".durnavel-probe-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

IndexRoad index_road(const fs::path& current, const fs::path& chosen, bool current_has_marker,
                     bool chosen_has_marker) {
  const auto from = names_of(current);
  const auto to = names_of(chosen);
  if (from == to) return IndexRoad::Unchanged;
  if (starts_with(to, from)) throw Failure(std::string(kLocationInsideCurrent));
  if (starts_with(from, to)) throw Failure(std::string(kLocationHoldsCurrent));
  if (current_has_marker) return IndexRoad::Move;
  return chosen_has_marker ? IndexRoad::Keep : IndexRoad::Fresh;
}

NewLocation prepare_new_location(const std::string& current, const std::string& chosen) {
  if (!fs::path(chosen).is_absolute()) throw Failure(std::string(kLocationNotAbsolute));
  const fs::path from = resolved(current);
  // Links followed: the move, the closing and the engine all act on the folder a link leads to.
  const fs::path place = resolved(chosen);
  NewLocation location;
  location.place = place.string();
  // Checked before the folder is created, so that a refused place is left as it was.
  location.road =
      current.empty() ? IndexRoad::Fresh : index_road(from, place, has_marker(from), has_marker(place));
  // The engine's own folder: nothing to look at, and no probe where the engine watches.
  if (location.road == IndexRoad::Unchanged) return location;
  std::error_code ec;
  const bool existed = fs::exists(place, ec);
  // Made private, or closed to other accounts as the set-up closes a folder: the clients' documents go there.
  location.closing = prepare_folder_root(location.place);
  std::string_view refused;
  if (!fs::is_directory(place, ec)) {
    refused = existed ? kLocationNotFolder : kLocationNotCreated;
  } else if (!can_write_in(place)) {
    refused = kLocationNotWritable;
  }
  if (!refused.empty()) {
    give_back_new_location(location);
    throw Failure(std::string(refused));
  }
  return location;
}

void give_back_new_location(const NewLocation& location) {
  reopen_folder_root(location.place, location.closing);
}

}  // namespace durnavel::syncthing
