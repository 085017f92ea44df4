#include "monitor/tray_status.hpp"

#include <fmt/format.h>

namespace durnavel::monitor {

namespace {

// A tray setter's failure must not stop the others.
template <typename F>
void ignoring_failure(F&& set) {
  try {
    set();
  } catch (const std::exception&) {
  }
}

}  // namespace

std::string status_text(const SyncOverview& overview) {
  switch (overview.state) {
    case SyncState::NotSetUp:
      return "Pendent de configurar";
    case SyncState::Starting:
      return "Iniciant\u2026";
    case SyncState::Paused:
      return "En pausa";
    case SyncState::Connecting:
      return "Connectant\u2026";
    case SyncState::Offline:
      return "Sense connexi\u00f3";
    case SyncState::Problems:
      if (overview.stopped) return "Carpeta aturada";
      if (overview.problems == 1) return "1 fitxer amb problemes";
      return fmt::format("{} fitxers amb problemes", overview.problems);
    case SyncState::Syncing:
      return "Sincronitzant";
    case SyncState::UpToDate:
      return "Tot al dia";
  }
  return "Iniciant\u2026";
}

std::string_view stop_reason_text(StopReason reason) {
  switch (reason) {
    case StopReason::Ignores:
      return "la llista de fitxers a ignorar no es pot llegir";
    case StopReason::FolderMissing:
      return "no es troba la carpeta d\u2019empreses";
    case StopReason::MarkerMissing:
      return "falta la carpeta oculta .stfolder";
    case StopReason::FolderReplaced:
      return "al lloc de la carpeta d\u2019empreses hi ha una altra carpeta";
    case StopReason::DiskFull:
      return "no queda espai al disc";
    case StopReason::Other:
      break;
  }
  return "el motor de sincronitzaci\u00f3 l\u2019ha aturada";
}

std::string tooltip_text(std::string_view status) {
  return fmt::format("{} \u00b7 {}", kProductName, status);
}

std::string stopped_text(StopReason reason, std::uint64_t missing,
                         const std::optional<std::string>& moved_to) {
  if (reason == StopReason::MarkerMissing && missing > 0) {
    const std::string files =
        missing == 1 ? std::string("falta 1 fitxer") : fmt::format("falten {} fitxers", missing);
    if (!moved_to) return files + " a la carpeta d\u2019empreses";
    return fmt::format("{} a la carpeta d\u2019empreses ({} a {})", files,
                       missing == 1 ? "\u00e9s" : "s\u00f3n", *moved_to);
  }
  if (reason == StopReason::FolderMissing && moved_to)
    return fmt::format("{} (els fitxers s\u00f3n a {})", stop_reason_text(reason), *moved_to);
  return std::string(stop_reason_text(reason));
}

std::string tooltip_text(const SyncOverview& overview) {
  const std::string status = status_text(overview);
  if (overview.state != SyncState::Problems || !overview.stopped) return tooltip_text(status);
  return tooltip_text(
      fmt::format("{}: {}", status, stopped_text(*overview.stopped, overview.missing, overview.moved_to)));
}

PauseItemLook pause_item_look(SyncState state) {
  return {state == SyncState::Paused ? "Repr\u00e8n la sincronitzaci\u00f3" : "Posa en pausa",
          state >= SyncState::Paused};
}

void apply_tray_status(shell::Shell& shell, const TrayItems& items, const SyncOverview& overview) {
  const std::string status = status_text(overview);
  ignoring_failure([&] {
    if (auto tray = shell.tray(std::string(kTrayId))) tray->set_tooltip(tooltip_text(overview));
  });
  if (items.status) ignoring_failure([&] { items.status->set_text(status); });
  if (items.pause) {
    const auto look = pause_item_look(overview.state);
    ignoring_failure([&] { items.pause->set_text(look.text); });
    ignoring_failure([&] { items.pause->set_enabled(look.enabled); });
  }
}

}  // namespace durnavel::monitor
