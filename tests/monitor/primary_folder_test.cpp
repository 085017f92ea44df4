#include "monitor/primary_folder.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "support/failure_text.hpp"
#include "support/fake_engine.hpp"
#include "support/instant_clock.hpp"
#include "support/run_task.hpp"

namespace durnavel::monitor {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(PrimaryFolder, ReadsFieldsAndFindsThePeer) {
  struct Case {
    const char* name;
    json folder;
    std::string my_id;
    PrimaryFolder expected;
  };
  const Case cases[] = {
      {"server after this device",
       {{"id", "f"},
        {"path", "/p"},
        {"paused", true},
        {"devices", {{{"deviceID", "ME"}}, {{"deviceID", "SRV"}}}}},
       "ME",
       {"f", "/p", "SRV", true}},
      {"only this device",
       {{"id", "f"}, {"path", "/p"}, {"devices", {{{"deviceID", "ME"}}}}},
       "ME",
       {"f", "/p", {}, false}},
      {"entry without a deviceID string first",
       {{"id", "f"}, {"devices", {{{"deviceID", 7}}, {{"name", "x"}}, "junk", {{"deviceID", "SRV"}}}}},
       "ME",
       {"f", "", "SRV", false}},
      {"no myID: the first non-empty device is the peer",
       {{"id", "f"}, {"devices", {{{"deviceID", "ME"}}, {{"deviceID", "SRV"}}}}},
       "",
       {"f", "", "ME", false}},
      {"mistyped fields give defaults",
       {{"id", 3}, {"path", nullptr}, {"paused", "true"}, {"devices", "SRV"}},
       "ME",
       {"", "", {}, false}},
      {"not an object", json::array({1, 2}), "ME", {"", "", {}, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_primary_folder(c.folder, c.my_id), c.expected) << c.name;
}

// The set-up adds the office's server as this computer's introducer; the server then brings in the office's
// other computers that share the folder, and the engine keeps the folder's devices in ID order. The peer is
// the server wherever its ID sorts; the first other device only while nothing tells the server apart.
TEST(PrimaryFolder, ThePeerIsTheOfficesServerWhereverItsIdSorts) {
  const json server = {{"deviceID", "SRV"}, {"introducer", true}, {"introducedBy", ""}};
  const json computer = {{"deviceID", "AAA"}, {"introducer", false}, {"introducedBy", "SRV"}};
  const json me = {{"deviceID", "ME"}, {"introducer", false}, {"introducedBy", ""}};
  const json folder_of_three = {
      {"id", "f"}, {"devices", {{{"deviceID", "AAA"}}, {{"deviceID", "ME"}}, {{"deviceID", "SRV"}}}}};
  struct Case {
    const char* name;
    json folder;
    json devices;
    std::optional<std::string> peer;
  };
  const Case cases[] = {
      {"another computer sorts before the server", folder_of_three, {computer, me, server}, "SRV"},
      {"the server sorts first",
       {{"id", "f"}, {"devices", {{{"deviceID", "AAA"}}, {{"deviceID", "ME"}}}}},
       {{{"deviceID", "AAA"}, {"introducer", true}}, me, {{"deviceID", "ZZZ"}, {"introducedBy", "AAA"}}},
       "AAA"},
      {"a computer the server marks as introducer is still introduced",
       folder_of_three,
       {{{"deviceID", "AAA"}, {"introducer", true}, {"introducedBy", "SRV"}}, me, server},
       "SRV"},
      {"a device added by hand, which the engine marks as no introducer, is no server",
       folder_of_three,
       {{{"deviceID", "AAA"}, {"introducer", false}, {"introducedBy", ""}}, me, server},
       "SRV"},
      {"no introducer known: the first other device", folder_of_three, {computer, me}, "AAA"},
      {"the devices not read: the first other device", folder_of_three, json(nullptr), "AAA"},
      {"the introducer does not share the folder",
       folder_of_three,
       {{{"deviceID", "OLD"}, {"introducer", true}}, computer, me},
       "AAA"},
      {"mistyped flags count as absent",
       folder_of_three,
       {{{"deviceID", "SRV"}, {"introducer", "true"}},
        {{"deviceID", "AAA"}, {"introducer", true}, {"introducedBy", 5}}},
       "AAA"},
      {"only this device", {{"id", "f"}, {"devices", {{{"deviceID", "ME"}}}}}, {me}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_primary_folder(c.folder, "ME", server_devices(c.devices)).peer, c.peer) << c.name;
  }
}

// Through the engine: the device list is read only where there is a choice, and an office's second computer
// introduced after the folder was first read changes nothing.
TEST(PrimaryFolder, TheServerIsFoundThroughTheEngineAlsoOnceAComputerIsIntroduced) {
  test::FakeEngine engine;
  EngineAccess access = engine.access();
  bool freeze = false;
  std::uint64_t frozen = 0;
  const auto version = access.config_version;
  access.config_version = [&] { return freeze ? frozen : version(); };
  engine.answer("/rest/config/devices", json::array({{{"deviceID", "AAA"}, {"introducedBy", "PEER"}},
                                                     {{"deviceID", "ME"}},
                                                     {{"deviceID", "PEER"}, {"introducer", true}}}));
  PrimaryFolderMemo memo;

  EXPECT_EQ(test::run_task(primary_folder(access, &memo))->peer, "PEER");
  EXPECT_FALSE(engine.requested("/rest/config/devices")) << "one other device: nothing to choose";

  // The server introduces another computer whose ID sorts first; the configuration version seems unchanged.
  frozen = version();
  freeze = true;
  engine.folder()["devices"] =
      json::array({{{"deviceID", "AAA"}}, {{"deviceID", "ME"}}, {{"deviceID", "PEER"}}});
  engine.clear_requests();
  EXPECT_EQ(test::run_task(primary_folder(access, &memo))->peer, "PEER");
  EXPECT_EQ(engine.requests(),
            (std::vector<std::string>{"GET /rest/config/folders/companies", "GET /rest/config/devices"}));
  engine.clear_requests();
  EXPECT_EQ(test::run_task(primary_folder(access, &memo))->peer, "PEER");
  EXPECT_EQ(engine.requests(), std::vector<std::string>{"GET /rest/config/folders/companies"}) << "kept";

  // Read whole, as the file operations do.
  freeze = false;
  engine.clear_requests();
  EXPECT_EQ(test::run_task(primary_folder(access))->peer, "PEER");
  EXPECT_EQ(engine.requests(),
            (std::vector<std::string>{"GET /rest/config/folders", "GET /rest/system/status",
                                      "GET /rest/config/devices"}));
}

TEST(PrimaryFolder, NoFolderWithoutReadingTheSystemStatus) {
  for (const json& folders : {json::array(), json::object(), json(nullptr)}) {
    test::FakeEngine engine;
    engine.answer("/rest/config/folders", folders);
    EXPECT_EQ(test::run_task(primary_folder(engine.access())), std::nullopt) << folders.dump();
    EXPECT_EQ(engine.requests(), std::vector<std::string>{"GET /rest/config/folders"});
  }
}

TEST(PrimaryFolder, ReadFailuresComeBackUnchanged) {
  test::FakeEngine engine;
  engine.fail("/rest/system/status", "syncthing returned 500 Internal Server Error");
  EXPECT_EQ(test::failure_of([&] { test::run_task(primary_folder(engine.access())); }),
            "syncthing returned 500 Internal Server Error");
  engine.set_down(test::FakeEngine::not_started());
  EXPECT_EQ(test::failure_of([&] { test::run_task(primary_folder(engine.access())); }),
            test::FakeEngine::kNotStarted);
}

// Once the primary folder is known for a version of the configuration, a read asks for that folder alone;
// a new version, or a folder that is no longer there, brings back the read of the whole list.
TEST(PrimaryFolder, MemoReadsTheKnownFolderAloneUntilTheConfigurationChanges) {
  test::FakeEngine engine;
  EngineAccess access = engine.access();
  std::uint64_t frozen = 0;
  bool freeze = false;
  const auto version = access.config_version;
  access.config_version = [&] { return freeze ? frozen : version(); };
  PrimaryFolderMemo memo;
  const PrimaryFolder companies{"companies", "/srv/companies", "PEER", false};

  EXPECT_EQ(test::run_task(primary_folder(access, &memo)), companies);
  engine.clear_requests();
  EXPECT_EQ(test::run_task(primary_folder(access, &memo)), companies);
  EXPECT_EQ(engine.requests(), std::vector<std::string>{"GET /rest/config/folders/companies"});

  // A pause sent through the engine is a new version; the list is read again and the pause shows.
  test::run_task(
      access.request(syncthing::Method::Patch, "/rest/config/folders/companies", json{{"paused", true}}));
  engine.clear_requests();
  EXPECT_TRUE(test::run_task(primary_folder(access, &memo))->paused);
  EXPECT_EQ(engine.requests(),
            (std::vector<std::string>{"GET /rest/config/folders", "GET /rest/system/status"}));

  // Another folder put first: found with the next version.
  engine.answer("/rest/config/folders", json::array({{{"id", "other"}, {"path", "/o"}}, engine.folder()}));
  EXPECT_EQ(test::run_task(primary_folder(access, &memo))->id, "other");

  // The known folder removed while the version seems unchanged: its own read fails, the list is read.
  frozen = version();
  freeze = true;
  engine.answer("/rest/config/folders", json::array({{{"id", "third"}, {"path", "/t"}}}));
  engine.clear_requests();
  EXPECT_EQ(test::run_task(primary_folder(access, &memo))->id, "third");
  EXPECT_EQ(engine.requests(),
            (std::vector<std::string>{"GET /rest/config/folders/other", "GET /rest/config/folders",
                                      "GET /rest/system/status"}));

  // An engine that cannot be reached fails at once, without a second read.
  engine.set_down(test::FakeEngine::not_started());
  engine.clear_requests();
  EXPECT_EQ(test::failure_of([&] { test::run_task(primary_folder(access, &memo)); }),
            test::FakeEngine::kNotStarted);
  EXPECT_EQ(engine.requests().size(), 1u);
}

struct WaitRun {
  std::optional<PrimaryFolder> folder;
  std::optional<std::string> failure;
  int attempts = 0;
  int sleeps = 0;
  std::chrono::steady_clock::duration waited{};
};

// Waits with an engine that is down with `down` until `up_after` (never when nullopt).
WaitRun wait_with(std::optional<std::chrono::milliseconds> up_after, const Failure& down) {
  test::InstantClock clock;
  test::FakeEngine engine;
  const auto start = clock.now;
  EngineAccess access = engine.access();
  WaitRun run;
  auto get = access.get_if_running;
  access.get_if_running = [&](std::string path) -> Task<json> {
    if (path == "/rest/config/folders") ++run.attempts;
    if (!up_after || clock.now - start < *up_after) throw down;
    co_return co_await get(std::move(path));
  };
  try {
    run.folder = test::run_task(wait_primary_folder(access, clock.clock()));
  } catch (const Failure& f) {
    run.failure = f.text();
  }
  run.sleeps = clock.sleeps;
  run.waited = clock.now - start;
  return run;
}

TEST(WaitPrimaryFolder, EngineThatComesUpWithinTheWait) {
  const auto run = wait_with(5s, test::FakeEngine::not_started());
  ASSERT_TRUE(run.folder.has_value());
  EXPECT_EQ(run.folder->id, "companies");
  EXPECT_EQ(run.folder->peer, "PEER");
  EXPECT_EQ(run.attempts, 21);  // every 250 ms from 0 to 5 s
  EXPECT_EQ(run.waited, 5s);
}

TEST(WaitPrimaryFolder, EngineThatNeverComesUpFailsWithTheLastTextAfter15s) {
  const auto run = wait_with(std::nullopt, test::FakeEngine::not_started());
  EXPECT_EQ(run.failure, test::FakeEngine::kNotStarted);
  // Tries at 0, 0.25, …, 15 s: the last one starts at the deadline.
  EXPECT_EQ(run.attempts, 61);
  EXPECT_EQ(run.sleeps, 60);
  EXPECT_EQ(run.waited, 15s);
}

// The wait reads the failure's kind, never its text: a reworded text changes nothing.
TEST(WaitPrimaryFolder, OnlyAnUnreachableEngineIsWaitedForWhateverTheText) {
  for (const char* text : {"syncthing unreachable: not started", "el motor no respon", ""}) {
    EXPECT_EQ(wait_with(std::nullopt, Failure(text, FailureKind::EngineUnreachable)).attempts, 61) << text;
  }
  const Failure others[] = {
      Failure("syncthing returned 500 Internal Server Error"),
      Failure("syncthing unreachable: not started"),  // the text alone does not make it unreachable
      Failure("syncthing returned 404 Not Found", FailureKind::NotFound),
  };
  for (const auto& other : others) {
    const auto run = wait_with(std::nullopt, other);
    EXPECT_EQ(run.failure, other.text());
    EXPECT_EQ(run.attempts, 1) << other.text();
    EXPECT_EQ(run.sleeps, 0) << other.text();
  }
}

TEST(WaitPrimaryFolder, NoFolderIsAnswerNotFailure) {
  test::InstantClock clock;
  test::FakeEngine engine;
  engine.answer("/rest/config/folders", json::array());
  EXPECT_EQ(test::run_task(wait_primary_folder(engine.access(), clock.clock())), std::nullopt);
  EXPECT_EQ(clock.sleeps, 0);
}

}  // namespace
}  // namespace durnavel::monitor
