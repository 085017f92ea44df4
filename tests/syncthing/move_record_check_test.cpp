// Whether a move record found at start is this folder's stopped move: the rules as a table, and what the disk
// shows of a real move's record against a copy made with `cp -a`.
#include "syncthing/move_record_check.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "support/move_fixture.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::syncthing {
namespace {

namespace fs = std::filesystem;

TEST(MoveRecordCheck, OnlyARecordOfThisFoldersStoppedMoveIsActedOn) {
  MoveJournal base;
  base.folder_id = "empreses";
  base.move.plan.from = "/home/anna/EMPRESES";
  base.move.plan.to = "/mnt/disc/EMPRESES";
  base.move.plan.from_place = {1, 2};
  base.move.plan.to_place = {3, 4};
  const EngineFolderState paused_at_old{true, "/home/anna/EMPRESES/", true};
  const RecordFacts seen{true, true, {1, 2}, {3, 4}, 3, 3, 0};

  struct Case {
    const char* what;
    std::function<void(MoveJournal&, EngineFolderState&, RecordFacts&)> change;
    bool acted_on;
  };
  const std::vector<Case> cases{
      {"paused at the old place before the content arrived", [](auto&, auto&, auto&) {}, true},
      {"paused at the new place once the content arrived",
       [](MoveJournal& j, EngineFolderState& e, RecordFacts&) {
         j.carried = true;
         e.path = "/mnt/disc/EMPRESES";
       },
       true},
      {"paused at the old place once the content arrived (not yet pointed)",
       [](MoveJournal& j, auto&, auto&) { j.carried = true; }, true},
      {"an older version's record, which does not know its places' identity",
       [](MoveJournal& j, auto&, RecordFacts& f) {
         j.move.plan.from_place = j.move.plan.to_place = {};
         f.from_now = {9, 9};
       },
       true},
      {"a move of nothing", [](auto&, auto&, RecordFacts& f) { f.listed = f.confirmed = 0; }, true},
      {"the folder is syncing", [](auto&, EngineFolderState& e, auto&) { e.paused = false; }, false},
      {"the engine has no such folder", [](auto&, EngineFolderState& e, auto&) { e = {}; }, false},
      {"the engine works at neither place",
       [](auto&, EngineFolderState& e, auto&) { e.path = "/home/anna/backup"; }, false},
      {"the engine works at the new place before anything arrived",
       [](auto&, EngineFolderState& e, auto&) { e.path = "/mnt/disc/EMPRESES"; }, false},
      {"the old place is gone", [](auto&, auto&, RecordFacts& f) { f.from_is_folder = false; }, false},
      {"the new place is gone", [](auto&, auto&, RecordFacts& f) { f.to_is_folder = false; }, false},
      {"another folder under the old place's name",
       [](auto&, auto&, RecordFacts& f) {
         f.from_now = {1, 7};
       },
       false},
      {"another folder under the new place's name",
       [](auto&, auto&, RecordFacts& f) {
         f.to_now = {5, 4};
       },
       false},
      {"nothing it lists is where it says", [](auto&, auto&, RecordFacts& f) { f.confirmed = 0; }, false},
      {"another file under a name it renamed", [](auto&, auto&, RecordFacts& f) { f.contradicted = 1; },
       false},
      {"a new place inside the old one",
       [](MoveJournal& j, auto&, auto&) { j.move.plan.to = "/home/anna/EMPRESES/Client A"; }, false},
      {"the same place twice", [](MoveJournal& j, auto&, auto&) { j.move.plan.to = j.move.plan.from; },
       false},
  };
  for (const auto& c : cases) {
    MoveJournal journal = base;
    EngineFolderState engine = paused_at_old;
    RecordFacts facts = seen;
    c.change(journal, engine, facts);
    const auto fault = record_fault(journal, engine, facts);
    EXPECT_EQ(!fault, c.acted_on) << c.what << ": " << fault.value_or("acted on");
  }
}

// A real move's record finds its entries where it says, by their identity; the same record read against a
// `cp -a` copy of the folder, which has the same names, sizes and times, finds none.
TEST(MoveRecordCheck, TheDiskConfirmsARealMoveAndNotACopyOfItsFolder) {
  test::TempDir dir;
  const auto from = test::companies(dir.path());
  const auto to = dir.path() / "NOU";
  fs::create_directories(to);
  MoveJournal journal;
  journal.move.plan = plan_folder_move(from, to);
  ASSERT_TRUE(journal.move.plan.renames);
  auto facts = record_facts(journal);
  EXPECT_GT(facts.listed, 0u);
  EXPECT_EQ(facts.confirmed, facts.listed) << "before the move";
  EXPECT_EQ(journal.move.plan.from_place, facts.from_now);
  journal.move = move_folder_content(journal.move.plan);
  journal.carried = true;
  facts = record_facts(journal);
  EXPECT_EQ(facts.confirmed, facts.listed) << "after it";

  const auto copy = dir.path() / "COPIA";
  ASSERT_EQ(std::system(("cp -a '" + to.string() + "' '" + copy.string() + "'").c_str()), 0);
  MoveJournal planted = journal;
  planted.move.plan.to = copy;
  facts = record_facts(planted);
  EXPECT_EQ(facts.confirmed, 0u);
  EXPECT_EQ(facts.contradicted, facts.listed) << "the copy's names are other files";
  EXPECT_NE(facts.to_now, journal.move.plan.to_place);
}

}  // namespace
}  // namespace durnavel::syncthing
