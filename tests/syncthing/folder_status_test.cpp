#include "syncthing/folder_status.hpp"

#include <gtest/gtest.h>

namespace durnavel::syncthing {
namespace {

TEST(FolderStatus, CompletionRoundsToOneDecimalHalvesAwayFromZero) {
  struct Case {
    std::uint64_t global, need;
    double completion;
  };
  for (const auto& c : std::vector<Case>{{0, 0, 100},
                                         {0, 5, 100},
                                         {1000, 1, 99.9},
                                         {3, 1, 66.7},
                                         {400, 1, 99.8},
                                         {2000, 1, 100},
                                         {10, 11, 0},
                                         {10, 10, 0},
                                         {10, 0, 100},
                                         {8, 1, 87.5}}) {
    EXPECT_DOUBLE_EQ(completion_percent(c.global, c.need), c.completion) << c.global << "/" << c.need;
  }
}

TEST(FolderStatus, EngineStateIsMappedAndPausedWins) {
  struct Case {
    Json state;
    bool paused;
    std::string mapped;
  };
  for (const auto& c : std::vector<Case>{{"idle", false, "idle"},
                                         {"error", false, "error"},
                                         {"scanning", false, "scanning"},
                                         {"scan-waiting", false, "scanning"},
                                         {"syncing", false, "syncing"},
                                         {"sync-waiting", false, "syncing"},
                                         {"sync-preparing", false, "syncing"},
                                         {"cleaning", false, "unknown"},
                                         {"Idle", false, "unknown"},
                                         {3, false, "unknown"},
                                         {nullptr, false, "unknown"},
                                         {"idle", true, "paused"}}) {
    Json status = Json::object();
    if (!c.state.is_null()) status["state"] = c.state;
    const auto result = folder_status_from(status, Json{{"paused", c.paused}});
    EXPECT_EQ(result.state, c.mapped) << c.state.dump();
    EXPECT_EQ(result.paused, c.paused);
  }
}

TEST(FolderStatus, CountsAreNonNegativeIntegersElseZero) {
  const auto status =
      folder_status_from(Json::parse(R"({"globalBytes": 400, "needBytes": 1, "state": "idle"})"),
                         Json::parse(R"({"paused": true})"));
  EXPECT_EQ(status.global_bytes, 400u);
  EXPECT_EQ(status.need_bytes, 1u);
  EXPECT_DOUBLE_EQ(status.completion, 99.8) << "computed for a paused folder too";

  for (const char* need : {"-1", "1.5", "\"1\"", "null"}) {
    const auto odd = folder_status_from(
        Json::parse(std::string(R"({"globalBytes": 10, "needBytes": )") + need + "}"), nullptr);
    EXPECT_EQ(odd.need_bytes, 0u) << need;
    EXPECT_DOUBLE_EQ(odd.completion, 100) << need;
    EXPECT_FALSE(odd.paused);
  }
  EXPECT_FALSE(folder_status_from(Json::object(), Json{{"paused", "true"}}).paused);
}

TEST(FolderStatus, SerialisedInTheAgreedOrder) {
  const FolderStatus status{"syncing", 66.7, 1, 3, false};
  EXPECT_EQ(to_json(status).dump(),
            R"({"state":"syncing","completion":66.7,"needBytes":1,"globalBytes":3,"paused":false})");
  EXPECT_EQ(to_json(FolderStatus{"idle", 100, 0, 0, false}).dump(),
            R"({"state":"idle","completion":100.0,"needBytes":0,"globalBytes":0,"paused":false})");
}

TEST(FolderStatus, ConnectedOnlyWhenListedWithConnectedTrue) {
  const Json reply = Json::parse(R"({"connections": {"AAA": {"connected": true}, "BBB": {"connected": false},
                                     "CCC": {}, "DDD": {"connected": "true"}}})");
  EXPECT_TRUE(connected_in(reply, "AAA"));
  for (const char* id : {"BBB", "CCC", "DDD", "EEE", "aaa"}) EXPECT_FALSE(connected_in(reply, id)) << id;
  EXPECT_FALSE(connected_in(Json::array(), "AAA"));
  EXPECT_FALSE(connected_in(Json{{"connections", Json::array()}}, "AAA"));
}

}  // namespace
}  // namespace durnavel::syncthing
