#pragma once
// The companies folder taken to another place, start to end, by one owner: the folder is paused, the move
// planned, its journal written, the content carried, the engine pointed at the new place, the old place
// cleared (or, when something stopped it, everything put back), and the folder resumed exactly when it was
// syncing before. A move the program did not live to end is ended at the next start, before the folder
// syncs again (end_interrupted_move).
#include <optional>
#include <string>
#include <string_view>

#include "base/runtime.hpp"
#include "syncthing/folder_move.hpp"
#include "syncthing/move_finish.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel::syncthing {

// Another change of the place is still under way.
inline constexpr std::string_view kMoveUnderWay =
    "Ja s’està canviant la ubicació de la carpeta. Espera que acabi.";
// What the user reads once at the start after a move the program did not live to end. {}: the place.
inline constexpr std::string_view kInterruptedMoveFinished =
    "El canvi d’ubicació de la carpeta es va interrompre i s’ha acabat ara. Tots els fitxers són a {}.";
inline constexpr std::string_view kInterruptedMoveUndone =
    "El canvi d’ubicació de la carpeta es va interrompre i s’ha desfet. Tots els fitxers continuen a {}.";
// {}: the old place, the new place.
inline constexpr std::string_view kInterruptedMoveApart =
    "El canvi d’ubicació de la carpeta es va interrompre i no s’han pogut tornar a ajuntar tots els fitxers. "
    "Una part és a {} i l’altra a {}. La sincronització queda en pausa fins que tornin a ser junts.";
// A move record the start would not act on (it is not the record of this folder's stopped move, or cannot be
// read): set aside, and no file touched.
inline constexpr std::string_view kMoveRecordSetAside =
    "S’ha trobat un registre antic d’un canvi d’ubicació de la carpeta que no correspon a cap canvi en curs. "
    "No s’ha tocat cap fitxer.";

// How far a location change is: the comparison of the files the new place already holds, then the move.
struct LocationProgress {
  MoveProgress comparing;
  MoveProgress moving;
};

// Moves the folder to `path`. Refused before anything changed (a place that cannot be used, a name the new
// place holds with other content): the folder goes on as it was. Stopped part-way: everything goes back
// where it can, and the failure (kind MoveStopped) says where the files are. Answers what the finish did
// with work saved at the old place meanwhile.
Task<FinishReport> change_folder_location(SyncthingManager& st, Runtime& runtime, std::string folder_id,
                                          std::string path, LocationProgress progress = {});

// At start, once the engine runs: a move whose journal is still on disk is finished when the engine already
// works at its new place, else undone, and the folder resumed when it ran before. A journal that is not this
// folder's stopped move, or cannot be read, is set aside and nothing is touched. Answers the text the user
// reads once, none when there was nothing to end. Never throws.
Task<std::optional<std::string>> end_interrupted_move(SyncthingManager& st, Runtime& runtime);

}  // namespace durnavel::syncthing
