// Where the folder picker starts for a proposed folder that does not exist yet.
#include "shell/dialog_start.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace durnavel::shell {
namespace {

TEST(DialogStart, TheNearestFolderThatExists) {
  test::TempDir dir;
  const auto documents = dir.path() / "Documents";
  std::filesystem::create_directories(documents);
  std::ofstream(documents / "nota.txt") << "nota";
  const struct {
    std::filesystem::path proposed;
    std::filesystem::path start;
  } cases[] = {
      {documents, documents},                                 // exists: itself
      {documents / "EMPRESES", documents},                    // the set-up's proposal, not made yet
      {documents / "EMPRESES" / "2026" / "Acme", documents},  // several levels missing
      {documents / "nota.txt" / "EMPRESES", documents},       // below a file
      {"/", "/"},
      {"relatiu/no/existeix", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_existing_folder(c.proposed), c.start) << c.proposed;
}

}  // namespace
}  // namespace durnavel::shell
