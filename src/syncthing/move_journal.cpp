#include "syncthing/move_journal.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

std::string journal_text(const MoveJournal& journal) {
  const FolderMovePlan& plan = journal.move.plan;
  json steps = json::array();
  for (const auto& step : plan.steps)
    steps.push_back({{"kind", step.kind == FolderMoveStep::Kind::Same ? "same" : "place"},
                     {"path", path_text(step.path)},
                     {"source", stamp_json(step.source)},
                     {"targetMtime", step.target_mtime_ns}});
  json copied = json::array();
  for (const auto& file : journal.move.copied)
    copied.push_back({{"path", path_text(file.path)}, {"source", stamp_json(file.source)}});
  const json text = {{"folder", percent_encode(journal.folder_id)},
                     {"ranBefore", journal.ran_before},
                     {"carried", journal.carried},
                     {"from", path_text(plan.from)},
                     {"to", path_text(plan.to)},
                     {"renames", plan.renames},
                     {"fromHadMarker", plan.from_had_marker},
                     {"toHadMarker", plan.to_had_marker},
                     {"files", plan.files},
                     {"bytes", plan.bytes},
                     {"steps", std::move(steps)},
                     {"copied", std::move(copied)}};
  return text.dump();
}

MoveJournal journal_from_text(std::string_view text) {
  try {
    const json value = json::parse(text);
    MoveJournal journal;
    journal.folder_id = percent_decode(value.at("folder").get<std::string>());
    journal.ran_before = value.at("ranBefore").get<bool>();
    journal.carried = value.at("carried").get<bool>();
    FolderMovePlan& plan = journal.move.plan;
    plan.from = path_of(value.at("from"));
    plan.to = path_of(value.at("to"));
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
    for (const auto& file : value.at("copied"))
      journal.move.copied.push_back({path_of(file.at("path")), stamp_from(file.at("source"))});
    if (plan.from.empty() || plan.to.empty() || !plan.from.is_absolute() || !plan.to.is_absolute())
      throw Failure("a place is not a full path");
    for (const auto& step : plan.steps)
      if (step.path.empty() || step.path.is_absolute()) throw Failure("a step leaves the folder");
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

void remove_move_journal(const fs::path& engine_home) noexcept {
  std::error_code ec;
  fs::remove(journal_path(engine_home), ec);
}

}  // namespace durnavel::syncthing
