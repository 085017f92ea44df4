// Which disk changes call for a new file watcher, and how often one is started.
#include "syncthing/remade_folders.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace durnavel::syncthing {
namespace {

using namespace std::chrono_literals;
using Clock = RemadeFolders::Clock;

DiskChange gone_dir(const std::string& path) { return {"f", path, true, true}; }
DiskChange gone_file(const std::string& path) { return {"f", path, false, true}; }
DiskChange made_dir(const std::string& path) { return {"f", path, true, false}; }
DiskChange made_file(const std::string& path) { return {"f", path, false, false}; }

// A step fed to RemadeFolders: a disk change, or `lost` for events the engine dropped.
using Step = std::optional<DiskChange>;
const Step lost = std::nullopt;

void feed(RemadeFolders& remade, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    if (step) {
      remade.note(*step);
    } else {
      remade.events_lost();
    }
  }
}

TEST(RemadeFolders, ARestartIsDueOnlyForADirectoryMadeWhereOneWasDeleted) {
  struct Case {
    const char* what;
    std::vector<Step> changes;
    bool restart;
  };
  const std::vector<Case> cases = {
      {"deleted and made again", {gone_dir("Client"), gone_file("Client/a.pdf"), made_dir("Client")}, true},
      {"made again by the engine (a remote change)", {gone_dir("C/Sub"), made_dir("C/Sub")}, true},
      // The directory's own events lost from a large deletion and a large restore: its items still tell.
      {"only items below it seen deleted", {gone_file("Client/x/z.pdf"), made_dir("Client")}, true},
      {"a file below a deleted directory", {gone_dir("Client"), made_file("Client/new.pdf")}, true},
      {"deep below a deleted directory", {gone_dir("Client"), made_file("Client/a/b/c.pdf")}, true},
      {"a new directory",
       {made_dir("Client"), made_dir("Client/2024"), made_file("Client/2024/a.pdf")},
       false},
      {"a file deleted, another added beside it",
       {gone_file("Client/a.pdf"), made_file("Client/b.pdf")},
       false},
      {"a file deleted, a new sub-folder beside it",
       {gone_file("Client/a.pdf"), made_dir("Client/New")},
       false},
      {"deleted only", {gone_dir("Client"), gone_file("Client/a.pdf")}, false},
      {"a sibling with the same beginning",
       {gone_dir("Client"), made_dir("Client 2"), made_file("Clients/a")},
       false},
      {"a file made where a file was deleted", {gone_file("a.pdf"), made_file("a.pdf")}, false},
      // Its deletion perhaps among the events lost: a directory made afterwards may be made again.
      {"events lost, then a directory made", {lost, made_dir("Client")}, true},
      {"events lost, then a sub-folder made",
       {lost, made_file("Client/a.pdf"), made_dir("Client/2024")},
       true},
      {"events lost, then files made or changed",
       {lost, made_file("Client/a.pdf"), made_file("b.pdf")},
       false},
      {"events lost, then directories deleted", {lost, gone_file("Client/a.pdf"), gone_dir("Client")}, false},
      // A large deletion's tail outlives the loss: a directory whose deletion was lost may be made again.
      {"events lost, others deleted, then a directory made",
       {lost, gone_file("Other/x.pdf"), gone_dir("Other"), made_dir("Client")},
       true},
      {"a directory made before events were lost", {made_dir("Client"), lost}, false},
      // A large deletion and a large restore, the directory's own events lost from both.
      {"events lost, items below deleted, then made",
       {lost, gone_file("Client/x.pdf"), lost, made_file("Client/y.pdf")},
       true},
      {"items below deleted, events lost, then made",
       {gone_file("Client/x.pdf"), lost, made_file("Client/y.pdf")},
       true},
      {"events lost, a file made where nothing was deleted",
       {lost, gone_file("Client/x.pdf"), made_file("Other/y.pdf")},
       false},
  };
  for (const auto& c : cases) {
    RemadeFolders remade;
    feed(remade, c.changes);
    EXPECT_EQ(remade.due(Clock::now()),
              c.restart ? std::vector<std::string>{"f"} : std::vector<std::string>{})
        << c.what;
  }
}

TEST(RemadeFolders, OneRestartPerFolderAtMostOncePerSpacing) {
  const auto t0 = Clock::now();
  RemadeFolders remade;
  remade.note(gone_dir("A"));
  remade.note(made_dir("A"));
  remade.note({"other", "B", true, true});
  remade.note({"other", "B", true, false});
  EXPECT_EQ(remade.due(t0), (std::vector<std::string>{"f", "other"}));

  remade.restarted("f", t0);
  remade.failed("other", t0);
  EXPECT_TRUE(remade.due(t0 + 1s).empty());
  EXPECT_EQ(remade.due(t0 + kRepairSpacing), (std::vector<std::string>{"other"}))
      << "a failed one is tried again";

  // What vanished before the restart is watched afresh by the new watcher.
  remade.note(made_file("A/x.pdf"));
  EXPECT_EQ(remade.due(t0 + kRepairSpacing), (std::vector<std::string>{"other"}));
  // A directory made again soon after waits for the spacing, then gets its own restart.
  remade.note(gone_dir("C"));
  remade.note(made_dir("C"));
  EXPECT_EQ(remade.due(t0 + 5s), std::vector<std::string>{});
  EXPECT_EQ(remade.due(t0 + kRepairSpacing), (std::vector<std::string>{"f", "other"}));
}

TEST(RemadeFolders, LostEventsCountForEveryFolderUntilItsWatcherStartsAgain) {
  const auto t0 = Clock::now();
  RemadeFolders remade;
  remade.note({"seen", "A", true, false});
  remade.events_lost();
  remade.note({"seen", "B", true, false});
  remade.note({"new", "C", true, false});
  EXPECT_EQ(remade.due(t0), (std::vector<std::string>{"new", "seen"}))
      << "a folder first seen afterwards too";

  remade.restarted("seen", t0);
  remade.failed("new", t0);
  remade.note({"seen", "D", true, false});
  remade.note({"new", "E", true, false});
  EXPECT_EQ(remade.due(t0 + kRepairSpacing), (std::vector<std::string>{"new"}))
      << "a new watcher sees what the lost events told; a failed restart leaves the doubt";

  remade.events_lost();
  remade.note({"seen", "F", true, false});
  EXPECT_TRUE(remade.due(t0 + 1s).empty()) << "a later loss waits for the spacing";
  EXPECT_EQ(remade.due(t0 + kRepairSpacing), (std::vector<std::string>{"new", "seen"}));
}

TEST(RemadeFolders, ANewEngineForgetsEverything) {
  RemadeFolders remade;
  remade.note(gone_dir("A"));
  remade.events_lost();
  remade.forget_all();
  remade.note(made_dir("A"));
  EXPECT_TRUE(remade.due(Clock::now()).empty());
}

}  // namespace
}  // namespace durnavel::syncthing
