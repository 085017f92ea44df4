#include "browse/file_import.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "base/failure.hpp"
#include "base/kernel_copy.hpp"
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

// A source that is not a document: its reason, in the words the user reads after the name.
struct Refused {
  std::string_view reason;
};

constexpr std::string_view kIsAFolder = "és una carpeta";
constexpr std::string_view kNotAFile = "no és un fitxer";
constexpr std::string_view kGone = "ja no existeix";

// The kernel's own files (/proc, /sys and the like) look like files but are views of the running system.
bool kernel_file_system(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case SECURITYFS_MAGIC:
    case TRACEFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// Why a source with this metadata is not imported; nullopt for a document. Links are followed.
std::optional<Refused> refusal(const struct stat& info, const struct statfs& fs) {
  if (S_ISDIR(info.st_mode)) return Refused{kIsAFolder};
  if (!S_ISREG(info.st_mode) || kernel_file_system(fs)) return Refused{kNotAFile};
  return std::nullopt;
}

std::optional<Refused> refusal_of(const std::string& source) {
  struct stat info {};
  struct statfs fs {};
  if (::stat(source.c_str(), &info) != 0 || ::statfs(source.c_str(), &fs) != 0) return Refused{kGone};
  return refusal(info, fs);
}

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

// Copies one source, checked again on the descriptor read: it may have changed since the first look.
std::string copy_one(const std::string& source, int dir_fd, const std::string& name) {
  // Not blocking: a source swapped for a pipe meanwhile must not hold the import up.
  Fd from(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (from.get() < 0) {
    const int error = errno;
    if (auto refused = refusal_of(source)) throw *refused;
    throw CopyError{error};
  }
  struct stat info {};
  struct statfs fs {};
  if (::fstat(from.get(), &info) != 0 || ::fstatfs(from.get(), &fs) != 0) throw Refused{kGone};
  if (auto refused = refusal(info, fs)) throw *refused;

  auto [to, created] = create_free_file(dir_fd, name, info.st_mode & 0777);
  try {
    if (const int error = kernel_copy(from.get(), to.get())) throw CopyError{error};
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
        throw Failure(fmt::format("No s’ha pogut copiar {}: {}",
                                  unicode::utf8_lossy(fs::path(source).filename().string()),
                                  os_error_text(error)));
      }
    }
  }
  return copy_into_directory(sources, dir.get());
}

namespace {

// The name the user knows a source by: its final component, or the whole path when it has none ("/").
std::string source_name(const std::string& source) {
  const std::string final_component = fs::path(source).filename().string();
  return unicode::utf8_lossy(final_component.empty() ? source : final_component);
}

Failure refused_failure(const std::string& name, const Refused& refused) {
  return Failure(fmt::format("No s’ha pogut copiar {}: {}", name, refused.reason));
}

}  // namespace

std::vector<std::string> copy_into_directory(const std::vector<std::string>& sources, int dir_fd) {
  // Only documents are imported: a folder, a pipe, a device or a kernel file among the sources is named to
  // the user before anything is copied.
  for (const auto& source : sources) {
    if (auto refused = refusal_of(source)) throw refused_failure(source_name(source), *refused);
  }
  std::vector<std::string> names;
  names.reserve(sources.size());
  for (const auto& source : sources) {
    const std::string name = source_name(source);
    try {
      names.push_back(copy_one(source, dir_fd, name));
    } catch (const CopyError& error) {
      throw Failure(fmt::format("No s’ha pogut copiar {}: {}", name, os_error_text(error.code)));
    } catch (const Refused& refused) {
      throw refused_failure(name, refused);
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
  // On the long lane: a queue of large copies never holds up a listing's short reads.
  auto names = co_await runtime.run_long(std::move(work));
  co_return names;
}

}  // namespace durnavel::browse
