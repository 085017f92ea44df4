#include "syncthing/move_journal.hpp"

#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/failure.hpp"
#include "base/percent_encode.hpp"
#include "base/unique_fd.hpp"

namespace durnavel::syncthing {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A journal of a move of hundreds of thousands of files is tens of megabytes; anything far past that is
// no journal of ours.
constexpr off_t kLargestJournal = off_t{512} << 20;

std::string path_text(const fs::path& path) { return percent_encode(path.string(), "/ "); }
fs::path path_of(const json& value) { return fs::path(percent_decode(value.get<std::string>())); }

json stamp_json(const FileStamp& stamp) {
  return json::array({stamp.ino, stamp.size, stamp.mtime_ns, stamp.ctime_ns});
}
FileStamp stamp_from(const json& value) {
  return {value.at(0).get<std::uint64_t>(), value.at(1).get<std::int64_t>(), value.at(2).get<std::int64_t>(),
          value.at(3).get<std::int64_t>()};
}

json place_json(const PlaceId& place) { return json::array({place.dev, place.ino}); }
PlaceId place_from(const json& value) {
  return {value.at(0).get<std::uint64_t>(), value.at(1).get<std::uint64_t>()};
}

json files_json(const std::vector<CopiedFile>& files) {
  json list = json::array();
  for (const auto& file : files)
    list.push_back({{"path", path_text(file.path)}, {"source", stamp_json(file.source)}});
  return list;
}
std::vector<CopiedFile> files_from(const json& list) {
  std::vector<CopiedFile> files;
  for (const auto& file : list) files.push_back({path_of(file.at("path")), stamp_from(file.at("source"))});
  return files;
}

// A document's path inside the folder: relative, and never stepping out of it or naming the folder itself.
bool inside_folder(const fs::path& path) {
  if (path.empty() || path.is_absolute()) return false;
  for (const auto& part : path)
    if (part == "." || part == ".." || part.empty()) return false;
  return true;
}

}  // namespace

std::string journal_text(const MoveJournal& journal) {
  const FolderMovePlan& plan = journal.move.plan;
  json steps = json::array();
  for (const auto& step : plan.steps)
    steps.push_back({{"kind", step.kind == FolderMoveStep::Kind::Same ? "same" : "place"},
                     {"path", path_text(step.path)},
                     {"source", stamp_json(step.source)},
                     {"targetMtime", step.target_mtime_ns}});
  const json text = {{"folder", percent_encode(journal.folder_id)},
                     {"ranBefore", journal.ran_before},
                     {"carried", journal.carried},
                     {"finishing", journal.finishing},
                     {"deleted", files_json(journal.deleted)},
                     {"fromPlace", place_json(plan.from_place)},
                     {"toPlace", place_json(plan.to_place)},
                     {"from", path_text(plan.from)},
                     {"to", path_text(plan.to)},
                     {"renames", plan.renames},
                     {"fromHadMarker", plan.from_had_marker},
                     {"toHadMarker", plan.to_had_marker},
                     {"files", plan.files},
                     {"bytes", plan.bytes},
                     {"steps", std::move(steps)},
                     {"copied", files_json(journal.move.copied)}};
  return text.dump();
}

MoveJournal journal_from_text(std::string_view text) {
  try {
    const json value = json::parse(text);
    MoveJournal journal;
    journal.folder_id = percent_decode(value.at("folder").get<std::string>());
    journal.ran_before = value.at("ranBefore").get<bool>();
    journal.carried = value.at("carried").get<bool>();
    journal.finishing = value.value("finishing", true);
    if (value.contains("deleted")) journal.deleted = files_from(value.at("deleted"));
    FolderMovePlan& plan = journal.move.plan;
    plan.from = path_of(value.at("from"));
    plan.to = path_of(value.at("to"));
    if (value.contains("fromPlace")) plan.from_place = place_from(value.at("fromPlace"));
    if (value.contains("toPlace")) plan.to_place = place_from(value.at("toPlace"));
    plan.renames = value.at("renames").get<bool>();
    plan.from_had_marker = value.at("fromHadMarker").get<bool>();
    plan.to_had_marker = value.at("toHadMarker").get<bool>();
    plan.files = value.at("files").get<std::size_t>();
    plan.bytes = value.at("bytes").get<std::uint64_t>();
    for (const auto& step : value.at("steps")) {
      FolderMoveStep one;
      one.kind = step.at("kind").get<std::string>() == "same" ? FolderMoveStep::Kind::Same
                                                              : FolderMoveStep::Kind::Place;
      one.path = path_of(step.at("path"));
      one.source = stamp_from(step.at("source"));
      one.target_mtime_ns = step.at("targetMtime").get<std::int64_t>();
      plan.steps.push_back(std::move(one));
    }
    journal.move.copied = files_from(value.at("copied"));
    if (plan.from.empty() || plan.to.empty() || !plan.from.is_absolute() || !plan.to.is_absolute())
      throw Failure("a place is not a full path");
    for (const auto& step : plan.steps)
      if (!inside_folder(step.path)) throw Failure("a step leaves the folder");
    for (const auto* files : {&journal.move.copied, &journal.deleted})
      for (const auto& file : *files)
        if (!inside_folder(file.path)) throw Failure("a file leaves the folder");
    return journal;
  } catch (const Failure&) {
    throw;
  } catch (const std::exception& e) {
    throw Failure(fmt::format("the folder move's journal cannot be read: {}", e.what()));
  }
}

fs::path journal_path(const fs::path& engine_home) { return engine_home / kMoveJournalName; }

void write_move_journal(const fs::path& engine_home, const MoveJournal& journal) {
  write_file_atomically(journal_path(engine_home), journal_text(journal));
}

std::optional<MoveJournal> read_move_journal(const fs::path& engine_home) {
  const auto path = journal_path(engine_home);
  // Never blocks on a pipe or a device put there, and reads no more than a journal can be.
  const UniqueFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw Failure(fmt::format("the folder move's journal {} cannot be opened", path.string()));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestJournal)
    throw Failure(fmt::format("{} is not a folder move's journal", path.string()));
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return journal_from_text(text);
}

bool remove_move_journal(const fs::path& engine_home) noexcept {
  std::error_code ec;
  fs::remove(journal_path(engine_home), ec);
  struct stat info {};
  return ::lstat(journal_path(engine_home).c_str(), &info) != 0 && errno == ENOENT;
}

std::optional<fs::path> set_aside_move_journal(const fs::path& engine_home) noexcept {
  const auto path = journal_path(engine_home);
  const auto when = fmt::format("{:%Y%m%dT%H%M%S}", fmt::gmtime(std::time(nullptr)));
  for (int n = 0; n < 100; ++n) {
    auto aside = engine_home / fmt::format("{}.set-aside-{}{}", kMoveJournalName, when,
                                           n == 0 ? std::string() : fmt::format("-{}", n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace durnavel::syncthing
