#include "autoupdate/update_trial_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/atomic_file.hpp"
#include "base/failure.hpp"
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

TrialCheck check_trial_file(const fs::path& root) {
  std::ifstream in(root / kTrialFile);
  if (!in) return check_trial_record(std::nullopt, {});
  std::stringstream text;
  text << in.rdbuf();
  return check_trial_record(text.str(), installed_versions(root));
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
