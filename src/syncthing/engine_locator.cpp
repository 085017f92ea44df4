#include "syncthing/engine_locator.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/failure.hpp"

namespace durnavel::syncthing {

namespace {

bool is_executable_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::filesystem::path locate_engine(const std::filesystem::path& own_executable, std::string_view path_list) {
  const auto beside = own_executable.parent_path() / kEngineName;
  if (is_executable_file(beside)) return beside;
  while (!path_list.empty()) {
    const auto colon = path_list.find(':');
    const auto dir = path_list.substr(0, colon);
    path_list = colon == std::string_view::npos ? std::string_view() : path_list.substr(colon + 1);
    if (dir.empty()) continue;  // an empty entry would mean the working directory: never look there
    const auto candidate = std::filesystem::path(dir) / kEngineName;
    if (is_executable_file(candidate)) return candidate;
  }
  return beside;
}

std::filesystem::path locate_engine_executable() {
  std::error_code ec;
  const auto own = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw Failure(ec.message());
  const char* path = std::getenv("PATH");
  return locate_engine(own, path ? path : "");
}

}  // namespace durnavel::syncthing
