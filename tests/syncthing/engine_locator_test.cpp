#include "syncthing/engine_locator.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace durnavel::syncthing {
namespace {

namespace fs = std::filesystem;

void make_program(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), 0755);
}

TEST(EngineLocator, BesideTheExecutableFirstThenPath) {
  test::TempDir dir;
  const auto app = dir.path() / "app" / "durnavel-sync";
  const auto on_path = dir.path() / "bin" / "syncthing";
  make_program(on_path);
  const std::string path_list = "::" + (dir.path() / "empty").string() + ":" + on_path.parent_path().string();

  EXPECT_EQ(locate_engine(app, path_list), on_path);
  make_program(app.parent_path() / "syncthing");
  EXPECT_EQ(locate_engine(app, path_list), app.parent_path() / "syncthing");
}

TEST(EngineLocator, NonExecutableOrMissingFallsBackToTheSpotBesideTheExecutable) {
  test::TempDir dir;
  const auto app = dir.path() / "app" / "durnavel-sync";
  const auto not_executable = dir.path() / "bin" / "syncthing";
  fs::create_directories(not_executable.parent_path());
  std::ofstream(not_executable) << "x";
  ::chmod(not_executable.c_str(), 0644);
  EXPECT_EQ(locate_engine(app, not_executable.parent_path().string()), app.parent_path() / "syncthing");
  EXPECT_EQ(locate_engine(app, ""), app.parent_path() / "syncthing");
}

}  // namespace
}  // namespace durnavel::syncthing
