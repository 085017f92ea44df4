#pragma once
// How an overview shows in the tray: the tooltip of the icon `main`, the status line and the pause item.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "monitor/sync_overview.hpp"
#include "shell/shell.hpp"

namespace durnavel::monitor {

inline constexpr std::string_view kTrayId = "main";
inline constexpr std::string_view kProductName = "Durnavel Sync";

// "Tot al dia", "Sincronitzant", "2 fitxers amb problemes", "Carpeta aturada", …
std::string status_text(const SyncOverview& overview);
// Why a stopped folder is stopped: "la llista de fitxers a ignorar no es pot llegir", …
std::string_view stop_reason_text(StopReason reason);
// Why a stopped folder is stopped, with how many files are missing from its place and where a move left
// them: "falten 213 fitxers a la carpeta d’empreses (són a /media/disc)", …
std::string stopped_text(StopReason reason, std::uint64_t missing,
                         const std::optional<std::string>& moved_to);
// "Durnavel Sync · {status}"
std::string tooltip_text(std::string_view status);
// The icon's tooltip for an overview: its status, and for a stopped folder the reason after it.
std::string tooltip_text(const SyncOverview& overview);

struct PauseItemLook {
  std::string text;
  bool enabled = false;
};
// "Reprèn la sincronització" while paused, else "Posa en pausa"; enabled from Paused on.
PauseItemLook pause_item_look(SyncState state);

// The menu items that follow the overview; either may be missing.
struct TrayItems {
  std::shared_ptr<shell::MenuItem> status;
  std::shared_ptr<shell::MenuItem> pause;
};

// Writes the overview into the tray icon `main` (when the shell has it) and into the items. Each part is
// independent and every failure is ignored.
void apply_tray_status(shell::Shell& shell, const TrayItems& items, const SyncOverview& overview);

}  // namespace durnavel::monitor
