// Whether the folder at the companies folder's place is the one set up there: what each refresh does, and
// the record kept in the engine's home.
#include "monitor/folder_identity_check.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace durnavel::monitor {
namespace {

using syncthing::FolderIdentity;

TEST(DecideIdentity, OnlyAnotherFolderAtTheRecordedPlaceIsCountedAndOnlyTheProgramsHoldIsKept) {
  const std::string place = "/home/anna/EMPRESES";
  const FolderIdentity set_up{.path = place, .dev = 2049, .ino = 131};
  const FolderIdentity other{.path = place, .dev = 2049, .ino = 977};
  const FolderIdentity other_disk{.path = place, .dev = 2065, .ino = 131};
  FolderIdentity held = set_up;
  held.held = true;
  held.missing = 4;
  const FolderIdentity elsewhere{.path = "/media/disc/EMPRESES", .dev = 2049, .ino = 131};
  struct Case {
    const char* name;
    std::optional<FolderIdentity> recorded;
    std::optional<FolderIdentity> now;
    bool paused;
    bool marker;
    IdentityStep step;
  };
  const Case cases[] = {
      {"nothing recorded, running whole", std::nullopt, other, false, true, IdentityStep::Record},
      {"nothing recorded, no marker", std::nullopt, other, false, false, IdentityStep::Nothing},
      {"nothing recorded, paused", std::nullopt, other, true, true, IdentityStep::Nothing},
      {"nothing recorded, no folder", std::nullopt, std::nullopt, false, false, IdentityStep::Nothing},
      {"another place recorded (moved there)", elsewhere, other, false, true, IdentityStep::Record},
      {"the same folder", set_up, set_up, false, true, IdentityStep::Nothing},
      {"another folder", set_up, other, false, true, IdentityStep::Count},
      {"another folder, no marker", set_up, other, false, false, IdentityStep::Count},
      {"another disk", set_up, other_disk, false, true, IdentityStep::Count},
      {"another folder, paused by the user", set_up, other, true, true, IdentityStep::Nothing},
      {"no folder: told as missing", set_up, std::nullopt, false, false, IdentityStep::Nothing},
      {"held, still another", held, other, true, true, IdentityStep::StayHeld},
      {"held, nothing there", held, std::nullopt, true, false, IdentityStep::StayHeld},
      {"held, the folder back", held, set_up, true, true, IdentityStep::Release},
      {"held but running again: looked at anew", held, other, false, true, IdentityStep::Count},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decide_identity(c.recorded, c.now, place, c.paused, c.marker), c.step);
  }
  EXPECT_EQ(decide_counted({.missing = 4, .complete = true}), CountedStep::Hold);
  EXPECT_EQ(decide_counted({.missing = 1, .complete = false}), CountedStep::Hold);
  EXPECT_EQ(decide_counted({.missing = 0, .complete = true}), CountedStep::Record);
  EXPECT_EQ(decide_counted({.missing = 0, .complete = false}), CountedStep::Nothing);
}

TEST(FolderIdentityRecord, KeepsWhatWasWrittenAndTakesAnythingElseAsNoRecord) {
  test::TempDir dir;
  syncthing::FolderIdentityRecord record(dir.path());
  EXPECT_EQ(record.read(), std::nullopt);
  record.record((dir.path() / "missing").string());
  EXPECT_EQ(record.read(), std::nullopt) << "no folder, no record";
  record.record(dir.path().string());
  const auto recorded = record.read();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded, syncthing::identity_at(dir.path().string()));
  FolderIdentity held = *recorded;
  held.held = true;
  held.missing = 7;
  record.write(held);
  EXPECT_EQ(record.read(), held);

  const auto file = dir.path() / syncthing::kFolderIdentityFile;
  for (const std::string& bad :
       {std::string("{\"path\":\"/a\",\"dev\":-1,\"ino\":2}"), std::string("[]"), std::string("not json"),
        std::string(70'000, ' ') + "{\"path\":\"/a\",\"dev\":1,\"ino\":2}"}) {
    std::ofstream(file, std::ios::trunc) << bad;
    EXPECT_EQ(record.read(), std::nullopt) << bad.substr(0, 40);
  }
}

}  // namespace
}  // namespace durnavel::monitor
