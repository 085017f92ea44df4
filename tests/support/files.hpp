#pragma once
// Small file helpers for tests that work on real folder trees.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace durnavel::test {

// Writes `content` to `path`, creating the folders above it.
inline void write_file(const std::filesystem::path& path, const std::string& content = "x") {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace durnavel::test
