// A move record at start that is not the folder's own stopped move, against the real syncthing: an older
// copy of the engine's home restored, a record whose removal failed, one edited by hand, one that cannot be
// read. None of them touches a file anywhere; each is set aside (kept for support), and the user is told
// once, in words that hold, that nothing was changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "support/files.hpp"
#include "support/move_fixture.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/engine_config.hpp"
#include "syncthing/location_change.hpp"
#include "syncthing/move_journal.hpp"

namespace durnavel::syncthing {
namespace {

namespace fs = std::filesystem;
constexpr const char* kFolder = "empreses";

std::vector<fs::path> set_aside_records(const fs::path& home) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(home))
    if (entry.path().filename().string().starts_with(std::string(kMoveJournalName) + ".set-aside-"))
      found.push_back(entry.path());
  return found;
}

TEST(MoveRecordEngine, ARecordThatIsNotThisFoldersMoveTouchesNoFileAndIsSetAside) {
  test::EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const std::string me = harness.run(my_id(*manager));
  const auto root = harness.root() / "places";
  const auto folder = test::companies(root);  // the companies folder, syncing
  for (int i = 0; i < 20; ++i)
    test::write_file(folder / "Client C" / ("doc " + std::to_string(i) + ".pdf"), "doc " + std::to_string(i));
  harness.run(upsert_folder(*manager, kFolder, "EMPRESES", folder.string(), me));
  const auto backup = root / "backup";
  ASSERT_EQ(std::system(("cp -a '" + folder.string() + "' '" + backup.string() + "'").c_str()), 0);
  const auto system_folder = root / "etc";  // stands for a folder no move of ours would touch
  test::write_file(system_folder / "passwd", "root:x:0:0");
  test::write_file(system_folder / "hosts", "127.0.0.1 localhost");
  const auto empty = root / "buida";
  fs::create_directories(empty);
  const auto trees = [&] {
    return std::vector{test::tree(folder), test::tree(backup), test::tree(system_folder)};
  };
  const auto before = trees();

  // A record as a move from `from` to `to` would have written it, for the planting.
  const auto record = [&](const fs::path& from, const fs::path& to, bool carried) {
    MoveJournal journal;
    journal.folder_id = kFolder;
    journal.ran_before = true;
    journal.carried = carried;
    journal.move.plan = plan_folder_move(from, empty);
    journal.move.plan.to = to;
    journal.move.plan.to_place = place_id(to);
    if (carried)
      for (const auto& step : journal.move.plan.steps)
        journal.move.copied.push_back({step.path, step.source});
    return journal_text(journal);
  };
  const std::string whole = record(backup, folder, false);
  struct Case {
    const char* what;
    std::string text;  // the record's text, or
    enum { Text, Pipe, Link } kind = Text;
    bool paused = false;
  };
  const std::vector<Case> cases{
      {"from a cp -a copy to the folder, not carried", whole},
      {"the same, with the folder paused", whole, Case::Text, true},
      {"from a system folder to the folder, carried", record(system_folder, folder, true)},
      {"the same, with the folder paused", record(system_folder, folder, true), Case::Text, true},
      {"from the folder to the user's backup", record(folder, backup, false)},
      {"garbage", "\x01\x02not a record"},
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"places that no longer exist",
       [&] {
         std::string text = whole;
         const std::string b = backup.string();
         return text.replace(text.find(b), b.size(), (root / "gone").string());
       }()},
      {"a pipe", "", Case::Pipe},
      {"a link to a record", whole, Case::Link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness.run(set_folder_paused(*manager, kFolder, c.paused));
    const auto path = journal_path(manager->home());
    if (c.kind == Case::Pipe) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (c.kind == Case::Link) {
      test::write_file(root / "record.json", c.text);
      fs::create_symlink(root / "record.json", path);
    } else {
      test::write_file(path, c.text);
    }
    const auto aside_before = set_aside_records(manager->home()).size();

    const auto told = harness.run(end_interrupted_move(*manager, harness.runtime));
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, kMoveRecordSetAside);
    EXPECT_EQ(trees(), before) << "no file touched anywhere";
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "the record is out of the way";
    EXPECT_EQ(set_aside_records(manager->home()).size(), aside_before + 1) << "and kept for support";
    EXPECT_FALSE(harness.run(end_interrupted_move(*manager, harness.runtime))) << "told once";
    const Json config =
        harness.run(manager->request(Method::Get, std::string("/rest/config/folders/") + kFolder));
    EXPECT_EQ(config.at("path"), folder.string());
    EXPECT_EQ(config.at("paused"), c.paused) << "the folder goes on as it was";
  }
  EXPECT_EQ(harness.run(manager->request(Method::Get, std::string("/rest/db/status?folder=") + kFolder))
                .at("localDeleted"),
            0);
}

}  // namespace
}  // namespace durnavel::syncthing
