#include "base/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "base/failure.hpp"
#include "base/log_file.hpp"
#include "base/log_line.hpp"

namespace durnavel::log {

namespace {

std::mutex& stdout_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<LogFile>& file_slot() {
  static std::shared_ptr<LogFile> file;
  return file;
}

std::mutex& file_slot_mutex() {
  static std::mutex mutex;
  return mutex;
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

LogFile::LogFile(std::filesystem::path path) : path_(std::move(path)) {
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  if (ec) throw Failure("create log dir " + path_.parent_path().string() + ": " + ec.message());
  ::chmod(path_.parent_path().c_str(), 0700);
  struct stat st {};
  const bool too_big =
      ::stat(path_.c_str(), &st) == 0 && restart_on_open(static_cast<std::uint64_t>(st.st_size));
  open_fresh(too_big);
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

void LogFile::open_fresh(bool truncate) {
  if (fd_ >= 0) ::close(fd_);
  if (truncate) ::unlink(path_.c_str());
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) throw Failure("open log file " + path_.string() + ": " + std::strerror(errno));
  ::fchmod(fd_, 0600);
  struct stat st {};
  size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void LogFile::append(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (restart_before_write(size_, line.size())) {
    try {
      open_fresh(true);
    } catch (const Failure&) {
      return;  // nowhere to write; standard output still has the record
    }
  }
  write_all(fd_, line);
  size_ += line.size();
}

void install_file(std::filesystem::path path) {
  auto file = std::make_shared<LogFile>(std::move(path));
  std::lock_guard lock(file_slot_mutex());
  file_slot() = std::move(file);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  const std::string line = format_line(std::chrono::system_clock::now(), target, level, message);
  {
    std::lock_guard lock(stdout_mutex());
    write_all(STDOUT_FILENO, line);
  }
  std::shared_ptr<LogFile> file;
  {
    std::lock_guard lock(file_slot_mutex());
    file = file_slot();
  }
  if (file) file->append(line);
}

}  // namespace durnavel::log
