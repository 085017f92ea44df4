#include "browse/file_import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "base/unique_fd.hpp"
#include "browse/free_name.hpp"
#include "browse/os_error.hpp"
#include "browse/synced_path.hpp"

namespace durnavel::browse {

namespace fs = std::filesystem;

namespace {

using Fd = UniqueFd;

struct CopyError {
  int code;
};

// Creates the first free one of `name`, "stem (2).ext", … in the directory, exclusively: a name taken in
// the meantime (also by a dangling link) is passed over, never opened.
std::pair<Fd, std::string> create_free_file(int dir_fd, const std::string& name, mode_t mode) {
  const NameParts parts = split_name(name);
  for (unsigned counter = 1; counter <= kMaxFreeNameCounter; ++counter) {
    std::string candidate = counter == 1 ? name : numbered_name(parts, counter);
    const int fd = ::openat(dir_fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return {Fd(fd), std::move(candidate)};
    if (errno != EEXIST) throw CopyError{errno};
  }
  throw CopyError{EEXIST};
}

void copy_contents(int from, int to) {
  bool in_kernel = true;
  char buffer[1 << 16];
  for (;;) {
    if (in_kernel) {
      const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
      if (copied > 0) continue;
      if (copied == 0) return;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) throw CopyError{errno};
      in_kernel = false;  // both offsets stand where the kernel left them
    }
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw CopyError{errno};
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        throw CopyError{errno};
      }
      done += put;
    }
  }
}

// Copies one source; nullopt when it is not a regular file and is skipped.
std::optional<std::string> copy_one(const std::string& source, int dir_fd, const std::string& name) {
  Fd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) {
    const int error = errno;
    // Gone or no longer a file by now: skipped like any source that is not a file.
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    throw CopyError{error};
  }
  struct stat info {};
  if (::fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

  auto [to, created] = create_free_file(dir_fd, name, info.st_mode & 0777);
  try {
    copy_contents(from.get(), to.get());
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(to.get(), times);  // keeping the document's date is a courtesy, not a condition
    if (const int error = to.close()) throw CopyError{error};
  } catch (const CopyError&) {
    ::unlinkat(dir_fd, created.c_str(), 0);
    throw;
  }
  return created;
}

}  // namespace

std::vector<std::string> copy_into_folder(const std::vector<std::string>& sources,
                                          const fs::path& destination) {
  Fd dir(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    const int error = errno;
    for (const auto& source : sources) {
      struct stat info {};
      if (::stat(source.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        throw Failure(fmt::format("No s'ha pogut copiar {}: {}",
                                  unicode::utf8_lossy(fs::path(source).filename().string()),
                                  os_error_text(error)));
      }
    }
  }
  return copy_into_directory(sources, dir.get());
}

std::vector<std::string> copy_into_directory(const std::vector<std::string>& sources, int dir_fd) {
  std::vector<std::string> names;
  for (const auto& source : sources) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const std::string final_component = fs::path(source).filename().string();
    if (final_component.empty()) continue;
    const std::string name = unicode::utf8_lossy(final_component);
    try {
      if (auto created = copy_one(source, dir_fd, name)) names.push_back(std::move(*created));
    } catch (const CopyError& error) {
      throw Failure(fmt::format("No s'ha pogut copiar {}: {}", name, os_error_text(error.code)));
    }
  }
  log::info(log::target::browse, "import: {} file(s)", names.size());
  return names;
}

std::vector<std::string> import_into(const fs::path& folder_root, const std::string& into,
                                     const std::vector<std::string>& sources) {
  const HeldPath destination = hold_inside(folder_root, into);
  if (!is_directory(destination)) throw Failure(std::string(kNotADirectoryText));
  return copy_into_directory(sources, destination.fd.get());
}

Task<std::vector<std::string>> import_files(Runtime& runtime, std::string folder_root, std::string into,
                                            std::vector<std::string> sources) {
  // A named function object: g++ 12 destroys a capturing lambda temporary twice inside co_await.
  auto work = [root = std::move(folder_root), into = std::move(into), sources = std::move(sources)]() {
    return import_into(root, into, sources);
  };
  auto names = co_await runtime.run_blocking(std::move(work));
  co_return names;
}

}  // namespace durnavel::browse
