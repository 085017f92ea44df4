#include "browse/move_plan.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "browse/file_import.hpp"
#include "browse/free_name.hpp"
#include "browse/no_replace_rename.hpp"
#include "browse/os_error.hpp"
#include "browse/synced_path.hpp"

namespace durnavel::browse {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOnlyFilesText = "Només es poden moure fitxers";

Failure cannot_move(const std::string& name) { return Failure(fmt::format("No s’ha pogut moure {}", name)); }

bool same_item(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// A target name must be one plain component, or it would reach past the checks of the directory part. A
// backslash is a character of a name here, as it is on disk, but no part between backslashes may be "." or
// "..": a peer that reads backslashes as separators would be led out of the folder.
bool plain_file_name(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return false;
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('\\', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::vector<PlannedMove> build_move_plan(const fs::path& root, const std::vector<std::string>& paths,
                                         const std::string& into) {
  const HeldPath destination = hold_inside(root, into);
  if (!is_directory(destination)) throw Failure(std::string(kNotADirectoryText));
  const std::string destination_key = normalize_rel_path(into);

  std::vector<PlannedMove> plan;
  FreeNames names(destination.fd.get());
  for (const auto& path : paths) {
    const HeldItem source = hold_item_inside(root, path);
    if (!is_plain_file(source)) throw Failure(std::string(kOnlyFilesText));
    if (same_item(source.parent.fd.get(), destination.fd.get())) continue;  // already there
    const std::string name = unicode::utf8_lossy(source.name);
    if (name.empty()) throw Failure(std::string(text::invalid_path));

    const auto chosen = names.take(name);
    if (!chosen) throw cannot_move(name);
    const std::string& final_name = *chosen;
    const std::string to = destination_key == "/" ? "/" + final_name : destination_key + "/" + final_name;
    plan.push_back({normalize_rel_path(path), normalize_rel_path(to)});
  }
  return plan;
}

namespace {

// One entry of a plan: its source must still be a plain file and its target name free.
void apply_move(const fs::path& root, const PlannedMove& move) {
  const HeldItem source = hold_item_inside(root, move.from);
  if (!is_plain_file(source)) throw Failure(std::string(kOnlyFilesText));

  const auto slash = move.to.rfind('/');
  if (slash == std::string::npos) throw Failure(std::string(text::invalid_path));
  const std::string name = move.to.substr(slash + 1);
  if (!plain_file_name(name)) throw Failure(std::string(text::invalid_path));
  const HeldPath target = hold_inside(root, std::string_view(move.to).substr(0, slash));

  // The plan's target names come from outside; the texts show them as readable text whatever their bytes.
  const auto taken = [&] {
    return Failure(fmt::format("Ja hi ha un fitxer anomenat {} a la carpeta de destí", unicode::utf8_lossy(name)));
  };
  if (name_taken_at(target.fd.get(), name)) throw taken();
  if (const int error = rename_without_replacing_at(source.parent.fd.get(), source.name.c_str(),
                                                    target.fd.get(), name.c_str())) {
    if (error == EEXIST) throw taken();
    log::warn(log::target::browse, "move {} -> {}: {}", move.from, move.to, os_error_text(error));
    throw cannot_move(unicode::utf8_lossy(name));
  }
}

}  // namespace

std::uint64_t apply_moves(const fs::path& root, const std::vector<PlannedMove>& plan) {
  std::uint64_t moved = 0;
  for (const auto& move : plan) {
    try {
      apply_move(root, move);
    } catch (const Failure& failure) {
      // The caller learns where the plan stopped from the item, not from the text.
      throw Failure(failure.text(), failure.kind(), move.to);
    }
    ++moved;
  }
  log::info(log::target::browse, "moved {} file(s)", moved);
  return moved;
}

}  // namespace durnavel::browse
