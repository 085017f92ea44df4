#include "browse/synced_item_actions.hpp"

#include <sys/stat.h>

#include <exception>
#include <set>
#include <utility>

#include "browse/synced_path.hpp"
#include "base/failure.hpp"
#include "base/log.hpp"

namespace durnavel::browse {

namespace fs = std::filesystem;

namespace {

// Runs a desktop operation; its own error is dropped for the user's text.
template <typename Operation>
void or_fail_with(std::string_view text, Operation operation) {
  try {
    operation();
  } catch (const std::exception&) {
    throw Failure(std::string(text));
  }
}

}  // namespace

void open_sync_folder(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                      const std::optional<std::string>& path) {
  const fs::path item = resolve_synced_path(folder_path, path.value_or(""));
  or_fail_with("No s'ha pogut obrir la carpeta", [&] { desktop.open(item.string()); });
}

void open_synced_file(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                      const std::string& path) {
  const fs::path item = resolve_synced_path(folder_path, path);
  or_fail_with("No s'ha pogut obrir el fitxer", [&] { desktop.open(item.string()); });
}

void reveal_synced_file(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                        const std::string& path) {
  const fs::path item = resolve_synced_path(folder_path, path);
  or_fail_with("No s'ha pogut mostrar el fitxer", [&] { desktop.reveal(item); });
}

std::uint64_t delete_synced_files(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                                  const std::vector<std::string>& paths) {
  if (!folder_path) throw Failure(std::string(text::no_folder));
  std::vector<HeldItem> items;
  items.reserve(paths.size());
  for (const auto& path : paths) items.push_back(hold_item_inside(*folder_path, path));
  // Two spellings of one path name one file: it goes to the trash once.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<shell::TrashItem> unique;
  for (const auto& item : items) {
    struct stat info {};
    if (!is_plain_file(item, &info)) throw Failure("Només es poden eliminar fitxers");
    if (seen.emplace(info.st_dev, info.st_ino).second) {
      unique.push_back({item.parent.fd.get(), item.name, item.path});
    }
  }
  try {
    desktop.trash(unique);
  } catch (const std::exception& error) {
    log::warn(log::target::commands, "delete {} file(s): {}", unique.size(), error.what());
    throw Failure("No s'han pogut eliminar els fitxers");
  }
  return unique.size();
}

}  // namespace durnavel::browse
