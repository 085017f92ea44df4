#include "syncthing/event_reply.hpp"

#include <gtest/gtest.h>

namespace durnavel::syncthing {
namespace {

Json event(Json id, const std::string& type, Json data = nullptr) {
  Json e = Json::object();
  if (!id.is_null()) e["id"] = id;
  e["type"] = type;
  if (!data.is_null()) e["data"] = data;
  return e;
}

Json item(const std::string& path) { return Json{{"item", path}, {"folder", "f"}}; }

TEST(EventReply, PathAsksForTheSubscribedTypesSinceTheCursor) {
  EXPECT_EQ(events_path(42),
            "/rest/events?since=42&timeout=12&events=DownloadProgress,ItemStarted,ItemFinished,StateChanged,"
            "FolderSummary,FolderCompletion,FolderErrors,DeviceConnected,DeviceDisconnected,FolderPaused,"
            "FolderResumed,ConfigSaved,LocalIndexUpdated,RemoteIndexUpdated,LocalChangeDetected,"
            "RemoteChangeDetected");
  EXPECT_TRUE(events_path(42, kEventPollHoldQuiet).starts_with("/rest/events?since=42&timeout=45&events="));
}

TEST(EventReply, DiskChangesAreHandedOnInOrder) {
  const auto change = [](const char* folder, const char* path, const char* type, const char* action) {
    return Json{{"folder", folder}, {"path", path}, {"type", type}, {"action", action}, {"label", "L"}};
  };
  EventCursor cursor;
  const auto actions = handle_events_reply(
      cursor,
      Json::array({event(1, "LocalChangeDetected", change("f", "Client", "dir", "deleted")),
                   event(2, "RemoteChangeDetected", change("g", "C/a.pdf", "file", "modified")),
                   event(3, "LocalChangeDetected", change("f", "C/l", "symlink", "deleted")),
                   event(4, "LocalChangeDetected", Json{{"folder", "f"}, {"type", "dir"}}),
                   event(5, "RemoteChangeDetected", Json{{"path", "x"}}), event(6, "LocalChangeDetected")}));
  ASSERT_EQ(actions.disk_changes.size(), 3u) << "an item without a folder or a path is skipped";
  const auto& d = actions.disk_changes;
  EXPECT_EQ(std::tie(d[0].folder, d[0].path, d[0].is_dir, d[0].deleted),
            std::make_tuple(std::string("f"), std::string("Client"), true, true));
  EXPECT_EQ(std::tie(d[1].folder, d[1].path, d[1].is_dir, d[1].deleted),
            std::make_tuple(std::string("g"), std::string("C/a.pdf"), false, false));
  EXPECT_EQ(std::tie(d[2].is_dir, d[2].deleted), std::make_tuple(false, true));
  EXPECT_FALSE(actions.content_changed) << "LocalIndexUpdated tells that, once per batch";
}

TEST(EventReply, SinceIsTheHighestValidIdSeen) {
  struct Case {
    Json reply;
    std::int64_t since;
  };
  const std::vector<Case> cases = {
      {Json::array({event(5, "StateChanged"), event(3, "StateChanged"), event(9, "StateChanged")}), 9},
      {Json::array({event(-4, "StateChanged"), event(nullptr, "StateChanged"), event("12", "StateChanged")}),
       7},
      {Json::array({event(2.5, "StateChanged"), event(Json(18446744073709551615ull), "StateChanged")}), 7},
      {Json::array({event(Json(9223372036854775807ll), "StateChanged")}), 9223372036854775807ll},
      {Json::object(), 7},
      {nullptr, 7},
  };
  for (const auto& c : cases) {
    EventCursor cursor{7, std::nullopt, 0};
    handle_events_reply(cursor, c.reply);
    EXPECT_EQ(cursor.since, c.since) << c.reply.dump();
  }
}

TEST(EventReply, ASkippedIdTellsThatEventsWereLost) {
  struct Case {
    std::int64_t since;
    std::vector<Json> ids;
    bool lost;
  };
  const std::vector<Case> cases = {
      {7, {8, 9, 10}, false},
      {0, {1, 2}, false},  // a new engine's first answer
      {7, {}, false},
      {7, {9}, true},         // the one after the cursor dropped
      {7, {8, 9, 11}, true},  // one dropped in the middle
      {0, {517, 518}, true},  // an engine found running whose buffer overflowed before the first poll
      {7, {5, 8}, false},     // an id already seen is no jump
      {7, {nullptr, "20", 8}, false},
  };
  for (const auto& c : cases) {
    EventCursor cursor{c.since, std::nullopt, 0};
    Json reply = Json::array();
    for (const auto& id : c.ids) reply.push_back(event(id, "StateChanged"));
    EXPECT_EQ(handle_events_reply(cursor, reply).events_lost, c.lost) << c.since << " " << reply.dump();
  }
}

TEST(EventReply, AtMostOneChangePerReplyAndOnlyForContentEvents) {
  struct Case {
    Json reply;
    bool changed;
  };
  const std::vector<Case> cases = {
      {Json::array({event(1, "StateChanged"), event(2, "FolderSummary"), event(3, "DeviceConnected"),
                    event(4, "FolderPaused"), event(5, "ConfigSaved"), event(6, "FolderCompletion")}),
       false},
      {Json::array({event(1, "ItemFinished", item("a")), event(2, "LocalIndexUpdated")}), true},
      {Json::array({event(1, "RemoteIndexUpdated")}), true},
      {Json::array({event(1, "FolderErrors")}), true},
      {Json::array({event(1, "ItemFinished")}), true},  // without data, still a change
      {Json::array({Json{{"id", 1}, {"type", 3}}, Json("x"), Json{{"type", "localindexupdated"}}}), false},
      {Json::array(), false},
      {Json::object({{"type", "LocalIndexUpdated"}}), false},  // not an array: no events
  };
  for (const auto& c : cases) {
    EventCursor cursor;
    EXPECT_EQ(handle_events_reply(cursor, c.reply).content_changed, c.changed) << c.reply.dump();
  }
}

// A saved configuration is news for whoever keeps what it derived from it; it is not a content change.
TEST(EventReply, ConfigSavedIsReportedApart) {
  EventCursor cursor;
  const auto saved =
      handle_events_reply(cursor, Json::array({event(1, "StateChanged"), event(2, "ConfigSaved")}));
  EXPECT_TRUE(saved.config_saved);
  EXPECT_FALSE(saved.content_changed);
  EXPECT_FALSE(handle_events_reply(cursor, Json::array({event(3, "FolderPaused")})).config_saved);
}

TEST(EventReply, CurrentItemFollowsStartedAndFinishedItems) {
  EventCursor cursor;
  auto actions =
      handle_events_reply(cursor, Json::array({event(1, "ItemStarted", item("Client/2024/invoice.pdf"))}));
  EXPECT_EQ(actions.current_file, "invoice.pdf");
  EXPECT_FALSE(actions.content_changed);

  actions = handle_events_reply(cursor, Json::array({event(2, "StateChanged")}));
  EXPECT_EQ(actions.current_file, "invoice.pdf") << "kept until its item finishes";

  actions = handle_events_reply(cursor, Json::array({event(3, "ItemFinished", item("Client/other.pdf"))}));
  EXPECT_EQ(actions.current_file, "invoice.pdf") << "another item finished";
  EXPECT_TRUE(actions.content_changed);

  actions =
      handle_events_reply(cursor, Json::array({event(4, "ItemFinished", item("Client/2024/invoice.pdf"))}));
  EXPECT_EQ(actions.current_file, std::nullopt);

  actions = handle_events_reply(cursor, Json::array({event(5, "ItemStarted", item("Client/folder/"))}));
  EXPECT_EQ(actions.current_file, "") << "an item ending in / gives the empty name, not none";
  actions = handle_events_reply(cursor, Json::array({event(6, "ItemStarted", item(""))}));
  EXPECT_EQ(actions.current_file, "");
  actions = handle_events_reply(cursor, Json::array({event(7, "ItemStarted", Json{{"item", 3}}),
                                                     event(8, "ItemStarted"), event(9, "ItemStarted", "x")}));
  EXPECT_EQ(cursor.current_item, "") << "an ItemStarted without a text item changes nothing";
}

TEST(EventReply, DownloadProgressTakesTheFirstFileOfTheFirstFolder) {
  EventCursor cursor;
  const Json two_folders =
      Json::parse(R"({"b": {"b1.pdf": {}}, "a": {"z.pdf": {}, "m.pdf": {"bytesDone": 3}}})");
  EXPECT_EQ(
      handle_events_reply(cursor, Json::array({event(1, "DownloadProgress", two_folders)})).current_file,
      "m.pdf");
  for (const Json& data : {Json::object(), Json::parse(R"({"a": {}})"), Json::parse(R"({"a": 1})"),
                           Json(nullptr), Json::array({1})}) {
    handle_events_reply(cursor, Json::array({event(2, "DownloadProgress", data)}));
    EXPECT_EQ(cursor.current_item, "m.pdf") << data.dump();
  }
  EXPECT_EQ(first_download(Json::parse(R"({"f": {"dir/sub/x.txt": {}}})")), "dir/sub/x.txt");
  EXPECT_EQ(current_file_name(std::string("dir/sub/x.txt")), "x.txt");
}

TEST(EventReply, ANewEngineProcessStartsTheIdsAgain) {
  EventCursor cursor{500, std::string("a/b"), 3};
  follow_engine(cursor, 3);
  EXPECT_EQ(cursor.since, 500);
  follow_engine(cursor, 4);
  EXPECT_EQ(cursor.since, 0);
  EXPECT_EQ(cursor.engine_generation, 4u);
  EXPECT_EQ(cursor.current_item, "a/b");
}

}  // namespace
}  // namespace durnavel::syncthing
