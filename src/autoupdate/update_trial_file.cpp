#include "autoupdate/update_trial_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/atomic_file.hpp"
#include "base/failure.hpp"

namespace durnavel::autoupdate {

std::optional<TrialRecord> read_trial_record(const std::filesystem::path& root) {
  std::ifstream in(root / kTrialFile);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto version = json.find("version");
  const auto previous = json.find("previous");
  const auto starts = json.find("starts");
  if (version == json.end() || !version->is_string() || previous == json.end() || !previous->is_string() ||
      starts == json.end() || !starts->is_number_integer())
    return std::nullopt;
  return TrialRecord{version->get<std::string>(), previous->get<std::string>(), starts->get<int>()};
}

void store_trial_record(const std::filesystem::path& root, const std::optional<TrialRecord>& record) {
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
