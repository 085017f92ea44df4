#pragma once
// The companies folder as a move finds it, and the trees a move's tests compare before and after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "support/files.hpp"
#include "syncthing/folder_location.hpp"

namespace durnavel::test {

// A folder on another file system than the test's own temporary folder (memory), removed at the end.
struct OtherDisk {
  std::filesystem::path path;
  OtherDisk() {
    std::string pattern = "/dev/shm/durnavel-move-XXXXXX";
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~OtherDisk() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

inline std::int64_t mtime_ns(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Every entry below `root` (the engine's marker aside) with its content, or "->target" for a link, or "/"
// for a folder, and its modification time.
inline std::map<std::string, std::pair<std::string, std::int64_t>> tree(const std::filesystem::path& root) {
  std::map<std::string, std::pair<std::string, std::int64_t>> entries;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    // Lexically: a link is an entry of its own, never the file it names.
    const auto rel = it->path().lexically_relative(root).string();
    if (rel == syncthing::kFolderMarker) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string content = it->is_symlink() ? "->" + std::filesystem::read_symlink(it->path()).string()
                                : it->is_directory() ? "/"
                                                     : test::read_file(it->path());
    entries[rel] = {content, it->is_directory() && !it->is_symlink() ? 0 : mtime_ns(it->path())};
  }
  return entries;
}

// A companies folder as the engine leaves it: its marker, an ignore list, client folders, a link.
inline std::filesystem::path companies(const std::filesystem::path& root) {
  const auto folder = root / "EMPRESES";
  std::filesystem::create_directories(folder / std::string(syncthing::kFolderMarker));
  test::write_file(folder / ".stignore", "*.tmp\n");
  test::write_file(folder / "Client A" / "balanç.pdf", std::string(3 << 20, 'b'));  // past one read buffer
  test::write_file(folder / "Client A" / "Nòmines" / "gener.pdf", "gener");
  test::write_file(folder / "Client B" / "factura.pdf", "factura");
  test::write_file(folder / "nota.txt", "nota");
  std::filesystem::create_symlink("Client B/factura.pdf", folder / "darrera");
  // Times a copy could not hit by chance.
  const struct timespec times[2] = {{1'600'000'000, 123'456'789}, {1'600'000'000, 123'456'789}};
  ::utimensat(AT_FDCWD, (folder / "Client A" / "balanç.pdf").c_str(), times, 0);
  return folder;
}

inline bool has_marker(const std::filesystem::path& folder) {
  return std::filesystem::is_directory(folder / syncthing::kFolderMarker);
}

}  // namespace durnavel::test
