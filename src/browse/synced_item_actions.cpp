#include "browse/synced_item_actions.hpp"

#include <sys/stat.h>

#include <exception>
#include <map>
#include <set>
#include <utility>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "base/unique_fd.hpp"
#include "browse/synced_path.hpp"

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
  or_fail_with("No s’ha pogut obrir la carpeta", [&] { desktop.open(item.string()); });
}

void open_synced_file(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                      const std::string& path) {
  const fs::path item = resolve_synced_path(folder_path, path);
  or_fail_with("No s’ha pogut obrir el fitxer", [&] { desktop.open(item.string()); });
}

void reveal_synced_file(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                        const std::string& path) {
  const fs::path item = resolve_synced_path(folder_path, path);
  or_fail_with("No s’ha pogut mostrar el fitxer", [&] { desktop.reveal(item); });
}

std::uint64_t delete_synced_files(shell::Desktop& desktop, const std::optional<std::string>& folder_path,
                                  const std::vector<std::string>& paths) {
  if (!folder_path) throw Failure(std::string(text::no_folder));
  // Each directory is held once, however many of its files go: a descriptor per file would run out of
  // descriptors for a large selection.
  struct Resolved {
    int directory;
    std::string name;
    fs::path path;
    bool plain_file;
    std::pair<dev_t, ino_t> id;
  };
  std::map<std::pair<dev_t, ino_t>, UniqueFd> directories;
  std::vector<Resolved> items;
  items.reserve(paths.size());
  for (const auto& path : paths) {
    HeldItem item = hold_item_inside(*folder_path, path);
    struct stat info {};
    const bool plain_file = is_plain_file(item, &info);
    struct stat directory {};
    if (::fstat(item.parent.fd.get(), &directory) != 0) throw Failure(std::string(text::item_gone));
    const auto held =
        directories.try_emplace({directory.st_dev, directory.st_ino}, std::move(item.parent.fd));
    items.push_back({held.first->second.get(),
                     std::move(item.name),
                     std::move(item.path),
                     plain_file,
                     {info.st_dev, info.st_ino}});
  }
  // Two spellings of one path name one file: it goes to the trash once.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<shell::TrashItem> unique;
  for (auto& item : items) {
    if (!item.plain_file) throw Failure("Només es poden eliminar fitxers");
    if (seen.insert(item.id).second)
      unique.push_back({item.directory, std::move(item.name), std::move(item.path)});
  }
  try {
    desktop.trash(unique);
  } catch (const std::exception& error) {
    log::warn(log::target::commands, "delete {} file(s): {}", unique.size(), error.what());
    throw Failure("No s’han pogut eliminar els fitxers");
  }
  return unique.size();
}

}  // namespace durnavel::browse
