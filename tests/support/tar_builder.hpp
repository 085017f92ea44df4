#pragma once
// Tar archives made in memory for tests of the package unpacking: well-formed ones and ones that try to
// write outside their folder.
#include <string>
#include <vector>

namespace durnavel::test {

struct TarEntry {
  enum class Kind { File, Directory, Symlink, Hardlink, Fifo };
  std::string name;
  Kind kind = Kind::File;
  std::string content;  // File: the bytes; Symlink and Hardlink: the target
  int mode = 0644;
};

// A gzip-compressed tar archive of `entries`, in order, names exactly as given.
std::vector<unsigned char> tar_gz(const std::vector<TarEntry>& entries);

// A package holding, in its one top-level folder, an executable `durnavel-sync` that runs `script` (a shell
// script).
std::vector<unsigned char> program_package(const std::string& script);

}  // namespace durnavel::test
