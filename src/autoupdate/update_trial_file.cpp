#include "autoupdate/update_trial_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "autoupdate/user_install.hpp"
#include "base/atomic_file.hpp"
#include "base/failure.hpp"
#include "base/unique_fd.hpp"
#include "shell/install_layout.hpp"

namespace durnavel::autoupdate {

namespace fs = std::filesystem;

std::vector<std::string> installed_versions(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(root / "versions", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code exists_ec;
    if (fs::is_regular_file(it->path() / shell::kExecutableName, exists_ec))
      names.push_back(it->path().filename().string());
  }
  return names;
}

namespace {

// Far above any record written, far below what would cost a start anything to read.
constexpr std::size_t kRecordLimit = 4096;

// The record's text; nullopt when there is none. Anything but a regular file of at most kRecordLimit bytes
// is taken unread (a FIFO would hang the start, a huge file fill its memory): Failure with what it is.
std::optional<std::string> read_record_text(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw Failure(fmt::format("cannot open it: {}", std::strerror(errno)));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) throw Failure("not a regular file");
  std::string text(kRecordLimit + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const auto n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(fmt::format("cannot read it: {}", std::strerror(errno)));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kRecordLimit) throw Failure(fmt::format("larger than {} bytes", kRecordLimit));
  text.resize(got);
  return text;
}

}  // namespace

TrialCheck check_trial_file(const fs::path& root) {
  const auto installed = installed_versions(root);
  const auto current = installed_version(root);
  try {
    return check_trial_record(read_record_text(root / kTrialFile), installed, current);
  } catch (const Failure& unread) {
    auto check = check_trial_record(std::string(), installed, current);
    check.faults.insert(check.faults.begin(), unread.what());
    return check;
  }
}

std::optional<TrialRecord> read_trial_record(const fs::path& root) { return check_trial_file(root).record; }

void store_trial_record(const fs::path& root, const std::optional<TrialRecord>& record) {
  const auto file = root / kTrialFile;
  if (!record) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
      throw Failure("remove " + file.string() + ": " + std::strerror(errno));
    return;
  }
  const nlohmann::json json = {
      {"version", record->version}, {"previous", record->previous}, {"starts", record->starts}};
  write_file_atomically(file, json.dump() + "\n");
}

}  // namespace durnavel::autoupdate
