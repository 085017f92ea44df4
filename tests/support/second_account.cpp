#include "support/second_account.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace durnavel::test {

namespace fs = std::filesystem;

namespace {

const passwd& nobody() {
  static const passwd* account = ::getpwnam("nobody");
  if (!account) throw std::runtime_error("no account nobody");
  return *account;
}

}  // namespace

bool as_nobody(const std::function<bool()>& work) {
  const auto& account = nobody();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(account.pw_gid) != 0 || ::setuid(account.pw_uid) != 0)
      ::_exit(2);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool nobody_can_read(const fs::path& path) {
  return as_nobody([&] {
    if (DIR* dir = ::opendir(path.c_str())) {
      ::closedir(dir);
      return true;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  });
}

void give_to_nobody(const fs::path& path, const fs::path& from) {
  const auto& account = nobody();
  ::lchown(path.c_str(), account.pw_uid, account.pw_gid);
  for (const auto& entry : fs::recursive_directory_iterator(path))
    ::lchown(entry.path().c_str(), account.pw_uid, account.pw_gid);
  for (auto folder = path.parent_path(); folder.string().size() >= from.string().size();
       folder = folder.parent_path()) {
    ::chmod(folder.c_str(), 0755);
    if (folder == from) break;
  }
}

}  // namespace durnavel::test
