#include "browse/move_plan.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "browse/file_import.hpp"
#include "browse/free_name.hpp"
#include "browse/no_replace_rename.hpp"
#include "browse/os_error.hpp"
#include "browse/synced_path.hpp"
#include "browse/unicode_text.hpp"
#include "base/failure.hpp"
#include "base/log.hpp"

namespace durnavel::browse {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOnlyFilesText = "Només es poden moure fitxers";

Failure cannot_move(const std::string& name) { return Failure(fmt::format("No s'ha pogut moure {}", name)); }

// A free name in `directory` that is neither taken on disk nor chosen earlier in this plan.
fs::path planned_destination(const fs::path& directory, const std::string& name,
                             const std::set<std::string>& planned) {
  auto candidate = unique_destination(directory, name);
  if (!candidate) throw cannot_move(name);
  if (!planned.count(candidate->string())) return *candidate;
  const NameParts parts = split_name(name);
  for (unsigned counter = 2; counter <= kMaxFreeNameCounter; ++counter) {
    fs::path numbered = directory / numbered_name(parts, counter);
    if (!name_taken(numbered) && !planned.count(numbered.string())) return numbered;
  }
  throw cannot_move(name);
}

// A target name must be one plain component, or it would reach past the checks of the directory part.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

std::vector<PlannedMove> build_move_plan(const fs::path& root, const std::vector<std::string>& paths,
                                         const std::string& into) {
  const fs::path destination = resolve_inside(root, into);
  std::error_code ec;
  if (!fs::is_directory(destination, ec)) throw Failure(std::string(kNotADirectoryText));
  const std::string destination_key = normalize_rel_path(into);

  std::vector<PlannedMove> plan;
  std::set<std::string> planned;
  for (const auto& path : paths) {
    const SyncedItem source = resolve_item_inside(root, path);
    if (!is_plain_file(source.path)) throw Failure(std::string(kOnlyFilesText));
    if (source.parent == destination) continue;  // already there
    const std::string name = utf8_lossy(source.path.filename().string());
    if (name.empty()) throw Failure(std::string(text::invalid_path));

    const fs::path chosen = planned_destination(destination, name, planned);
    planned.insert(chosen.string());
    const std::string final_name = chosen.filename().string();
    const std::string to = destination_key == "/" ? "/" + final_name : destination_key + "/" + final_name;
    plan.push_back({normalize_rel_path(path), normalize_rel_path(to)});
  }
  return plan;
}

std::uint64_t apply_moves(const fs::path& root, const std::vector<PlannedMove>& plan) {
  std::uint64_t moved = 0;
  for (const auto& move : plan) {
    const SyncedItem source = resolve_item_inside(root, move.from);
    if (!is_plain_file(source.path)) throw Failure(std::string(kOnlyFilesText));

    const auto slash = move.to.rfind('/');
    if (slash == std::string::npos) throw Failure(std::string(text::invalid_path));
    const std::string name = move.to.substr(slash + 1);
    if (!plain_file_name(name)) throw Failure(std::string(text::invalid_path));
    const fs::path target = resolve_inside(root, std::string_view(move.to).substr(0, slash)) / name;

    const auto taken = [&] {
      return Failure(fmt::format("Ja hi ha un fitxer anomenat {} a la carpeta de destí", name));
    };
    if (name_taken(target)) throw taken();
    if (const int error = rename_without_replacing(source.path, target)) {
      if (error == EEXIST) throw taken();
      log::warn(log::target::browse, "move {} -> {}: {}", move.from, move.to, os_error_text(error));
      throw cannot_move(name);
    }
    ++moved;
  }
  log::info(log::target::browse, "moved {} file(s)", moved);
  return moved;
}

}  // namespace durnavel::browse
