#pragma once
// Where a move of the companies folder that has not ended left the files, as the monitor asks at each refresh
// while the folder's marker is missing. The journal of a big move runs to megabytes: it is read again only
// when the file on disk has changed since the last reading.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace durnavel::syncthing {

class MovePlaces {
 public:
  explicit MovePlaces(std::filesystem::path engine_home) : engine_home_(std::move(engine_home)) {}

  // The move's other place when a journal names `folder_path` as one of its two places; none without a
  // journal, with a journal of another place, or with one nobody can read. Safe from any thread.
  std::optional<std::string> other_place(const std::string& folder_path);

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    long long ctime_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Read {
    std::string from;
    std::string to;
  };

  const std::filesystem::path engine_home_;
  std::mutex mutex_;
  std::optional<Stamp> stamp_;  // of the journal last read
  std::optional<Read> read_;    // its places; none when it could not be read
};

}  // namespace durnavel::syncthing
