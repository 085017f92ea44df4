#pragma once
// Whether the move record found at start is the record of this folder's move that stopped part-way, the only
// record the start may act on. A move that stopped always leaves its folder paused, the engine at its old
// place (or, once the content has arrived, at either place), both places the folders the move saw, and what
// it carried where it says. A record that is anything else (an older copy of the engine's home restored, a
// record whose removal failed, one edited by hand) would have the start delete or carry files that are no
// part of any move: it is set aside instead, and no file is touched.
#include <cstddef>
#include <optional>
#include <string>

#include "syncthing/move_journal.hpp"

namespace durnavel::syncthing {

// The record's folder as the engine has it.
struct EngineFolderState {
  bool known = false;
  std::string path;
  bool paused = false;
};

// What the disk shows of the record's places and of the entries it lists.
struct RecordFacts {
  bool from_is_folder = false;
  bool to_is_folder = false;
  PlaceId from_now;
  PlaceId to_now;
  std::size_t listed = 0;        // entries the record says where to find
  std::size_t confirmed = 0;     // found there as it says
  std::size_t contradicted = 0;  // another file under a name the record says was carried by renaming
};

// Pure: why the record is not this folder's stopped move; none when it is.
std::optional<std::string> record_fault(const MoveJournal& journal, const EngineFolderState& engine,
                                        const RecordFacts& facts);

// Looks at the disk for the record. Blocking; never throws.
RecordFacts record_facts(const MoveJournal& journal) noexcept;

}  // namespace durnavel::syncthing
