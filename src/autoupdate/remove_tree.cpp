#include "autoupdate/remove_tree.hpp"

#include <sys/stat.h>

namespace durnavel::autoupdate {

namespace fs = std::filesystem;

namespace {

void open_up(const fs::path& folder) {
  ::chmod(folder.c_str(), S_IRWXU);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) open_up(it->path());
  }
}

}  // namespace

bool remove_tree(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return true;
  if (fs::is_directory(status)) open_up(path);
  fs::remove_all(path, ec);
  return !ec;
}

}  // namespace durnavel::autoupdate
