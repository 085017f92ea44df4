#pragma once
// The log file: appended to, private to the user, and started empty when it would pass the size limit.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace durnavel::log {

class LogFile {
 public:
  // Creates the folder (0700) and opens the file (0600) for appending; throws Failure when it cannot.
  explicit LogFile(std::filesystem::path path);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void append(std::string_view line);
  const std::filesystem::path& path() const { return path_; }

 private:
  void open_fresh(bool truncate);

  std::filesystem::path path_;
  std::mutex mutex_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Sends every later record to this file as well as to standard output.
void install_file(std::filesystem::path path);

}  // namespace durnavel::log
