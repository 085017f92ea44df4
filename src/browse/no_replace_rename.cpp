#include "browse/no_replace_rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace durnavel::browse {

int rename_without_replacing_at(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  // EINVAL: this file system does not know the flag; ENOSYS: nor does the kernel.
  if (error == EINVAL || error == ENOSYS) return link_then_unlink_at(from_dir, from, to_dir, to);
  return error;
}

int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  return rename_without_replacing_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

int link_then_unlink_at(int from_dir, const char* from, int to_dir, const char* to) {
  if (::linkat(from_dir, from, to_dir, to, 0) != 0) return errno;
  if (::unlinkat(from_dir, from, 0) != 0) {
    const int error = errno;
    ::unlinkat(to_dir, to, 0);
    return error;
  }
  return 0;
}

int link_then_unlink(const std::filesystem::path& from, const std::filesystem::path& to) {
  return link_then_unlink_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

}  // namespace durnavel::browse
