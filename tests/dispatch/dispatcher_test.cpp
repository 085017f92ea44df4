#include "dispatch/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>

#include "browse/planned_move.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/program_runtime.hpp"

namespace durnavel {
namespace {

struct Monitor {};
struct Manager {};

// Commands with the argument shapes of the real table; each answers what it decoded.
CommandTable shaped_table() {
  CommandTable table;
  table.add_sync("ui_log", [](const Args& a) { return Json{a.text("level"), a.text("message")}; });
  table.add_sync("set_ui_busy", [](const Args& a) {
    a.app();
    return Json(a.boolean("busy"));
  });
  table.add_sync("open_sync_folder", [](const Args& a) {
    a.state<Monitor>("monitor");
    auto path = a.optional_text("path");
    return path ? Json(*path) : Json(nullptr);
  });
  table.add_blocking("execute_moves", [](const Args& a) {
    a.state<Monitor>("monitor");
    Json out = Json::array();
    for (const auto& m : a.list("plan", browse::planned_move_from_json)) out.push_back({m.from, m.to});
    return out;
  });
  table.add_sync("tokens_load", [](const Args&) -> Json { throw Failure("load tokens: boom"); });
  table.add_blocking("throws_blocking", [](const Args&) -> Json { throw std::runtime_error("blocked"); });
  table.add_sync("throws_other", [](const Args&) -> Json { throw std::runtime_error("unexpected"); });
  table.add_sync("missing_sync", [](const Args&) -> Json {
    throw Failure("syncthing returned 404 Not Found", FailureKind::NotFound, "/B/b.pdf");
  });
  table.add_async("missing_async", [](Args) -> Task<Json> {
    throw Failure("syncthing returned 404 Not Found", FailureKind::NotFound, "/B/b.pdf");
    co_return nullptr;
  });
  table.add_async("st_add_server_device", [](Args a) -> Task<Json> {
    a.state<Manager>("st");
    auto id = a.text("deviceId");
    auto name = a.text("name");
    auto addresses = a.text_list("addresses");
    co_return Json{id, name, addresses};
  });
  table.add_async("import_files", [](Args a) -> Task<Json> {
    co_return Json{a.text("into"), a.text_list("sources")};
  });
  table.add_async("st_my_id", [](Args a) -> Task<Json> {
    a.state<Manager>("st");
    co_return Json("ID");
  });
  table.add_async("list_folder_rows", [](Args a) -> Task<JsonText> {
    a.send_ahead("[1,");
    if (a.text("path") == "/gone") throw Failure("No es troba la carpeta");
    co_return JsonText{"2]"};
  });
  table.add_async("list_folder", [](Args a) -> Task<JsonText> {
    const auto path = a.text("path");
    if (path == "/gone") throw Failure("No es troba la carpeta");
    co_return JsonText{"[{\"path\":" + Json(path).dump() + "}]"};
  });
  return table;
}

struct Answer {
  bool ok;
  Json value;
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : runtime(2, 1), app(shell, runtime, config) {
    app.state().manage(std::make_shared<Monitor>());
    app.state().manage(std::make_shared<Manager>());
  }

  // Dispatches one call and waits for its one answer; nullopt when the name was not taken.
  std::optional<Answer> call(const std::string& name, shell::CommandCall::Payload payload) {
    auto answer = std::make_shared<std::promise<Answer>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    shell::CommandCall c(name, std::move(payload), [answer, count](bool ok, const Json& value) {
      if (count->fetch_add(1) == 0) answer->set_value({ok, value});
    });
    if (!dispatch(app, table, c)) {
      EXPECT_FALSE(c.answered());
      return std::nullopt;
    }
    auto future = answer->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto result = future.get();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(count->load(), 1);
    return result;
  }

  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app;
  CommandTable table = shaped_table();
};

TEST_F(DispatcherTest, AnswersEveryCallOnceWithItsResultOrTheExactFailureText) {
  struct Case {
    std::string name;
    shell::CommandCall::Payload payload;
    bool ok;
    Json value;
  };
  const std::vector<Case> cases = {
      {"ui_log", Json{{"level", "warn"}, {"message", "hi"}, {"extra", 1}}, true, Json{"warn", "hi"}},
      {"ui_log", Json{{"level", nullptr}, {"message", "hi"}}, false,
       "invalid args `level` for command `ui_log`: invalid type: null, expected a string"},
      {"ui_log", Json{{"level", 7}}, false,
       "invalid args `level` for command `ui_log`: invalid type: integer `7`, expected a string"},
      {"ui_log", Json{{"level", 1.5}}, false,
       "invalid args `level` for command `ui_log`: invalid type: floating point `1.5`, expected a string"},
      {"ui_log", Json{{"level", true}}, false,
       "invalid args `level` for command `ui_log`: invalid type: boolean `true`, expected a string"},
      {"ui_log", Json{{"level", Json::array()}}, false,
       "invalid args `level` for command `ui_log`: invalid type: sequence, expected a string"},
      {"ui_log", Json{{"level", Json::object()}}, false,
       "invalid args `level` for command `ui_log`: invalid type: map, expected a string"},
      {"ui_log", shell::RawBytes{"\x01\x02"}, false,
       "invalid args `level` for command `ui_log`: command ui_log expected a value for key level but the IPC "
       "call used a bytes payload"},
      {"set_ui_busy", Json::object(), false,
       "invalid args `busy` for command `set_ui_busy`: command set_ui_busy missing required key busy"},
      {"set_ui_busy", Json(nullptr), false,
       "invalid args `busy` for command `set_ui_busy`: command set_ui_busy missing required key busy"},
      {"set_ui_busy", Json{{"busy", "yes"}}, false,
       "invalid args `busy` for command `set_ui_busy`: invalid type: string \"yes\", expected a boolean"},
      {"set_ui_busy", Json{{"busy", true}, {"app", "not the app"}}, true, true},
      {"open_sync_folder", Json::object(), true, nullptr},
      {"open_sync_folder", Json{{"path", nullptr}}, true, nullptr},
      {"open_sync_folder", Json{{"path", "/A"}}, true, "/A"},
      {"open_sync_folder", Json{{"path", 7}}, false,
       "invalid args `path` for command `open_sync_folder`: invalid type: integer `7`, expected a string"},
      {"execute_moves",
       Json{{"plan", Json::array({Json{{"from", "/a"}, {"to", "/B/a"}}, Json{"/c", "/B/c"}})}}, true,
       Json::array({Json::array({"/a", "/B/a"}), Json::array({"/c", "/B/c"})})},
      {"execute_moves", Json{{"plan", Json::array({Json{{"from", "/a"}}})}}, false,
       "invalid args `plan` for command `execute_moves`: missing field `to`"},
      {"execute_moves", Json{{"plan", Json::array({Json{{"from", 1}, {"to", "/b"}}})}}, false,
       "invalid args `plan` for command `execute_moves`: invalid type: integer `1`, expected a string"},
      {"execute_moves", Json{{"plan", Json::array({Json("x")})}}, false,
       "invalid args `plan` for command `execute_moves`: invalid type: string \"x\", expected struct "
       "MovePlan"},
      {"execute_moves", Json{{"plan", Json::array({Json::array({"/a"})})}}, false,
       "invalid args `plan` for command `execute_moves`: invalid length 1, expected struct MovePlan with 2 "
       "elements"},
      {"tokens_load", Json::object(), false, "load tokens: boom"},
      {"throws_other", Json::object(), false, "unexpected"},
      {"throws_blocking", Json::object(), false, "blocked"},
      // Asynchronous: taken first, decoded in the task, the first failing argument named.
      {"st_add_server_device", Json{{"deviceId", 1}, {"addresses", 2}}, false,
       "invalid args `deviceId` for command `st_add_server_device`: invalid type: integer `1`, expected a "
       "string"},
      {"st_add_server_device", Json{{"deviceId", "D"}, {"name", "n"}, {"addresses", 2}}, false,
       "invalid args `addresses` for command `st_add_server_device`: invalid type: integer `2`, expected a "
       "sequence"},
      {"st_add_server_device", Json{{"deviceId", "D"}, {"name", "n"}, {"addresses", Json::array()}}, true,
       Json{"D", "n", Json::array()}},
      {"import_files", Json{{"into", "/A"}, {"sources", Json::array({"/x", 3})}}, false,
       "invalid args `sources` for command `import_files`: invalid type: integer `3`, expected a string"},
      {"st_my_id", Json{{"folderId", "ignored"}}, true, "ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " +
                 (std::holds_alternative<Json>(c.payload) ? std::get<Json>(c.payload).dump() : "bytes"));
    auto answer = call(c.name, c.payload);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->ok, c.ok);
    EXPECT_EQ(answer->value, c.value);
  }
}

// A blocking command leaves the calling thread (the UI thread) at once and answers later, once.
TEST_F(DispatcherTest, ABlockingCommandRunsOffTheCallingThread) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> ran_here = false;
  const auto caller = std::this_thread::get_id();
  table.add_blocking("slow", [&, released](const Args&) {
    ran_here = std::this_thread::get_id() == caller;
    released.wait();
    return Json("done");
  });
  auto answers = std::make_shared<std::atomic<int>>(0);
  auto slow = std::make_shared<std::promise<Json>>();
  ASSERT_TRUE(dispatch(app, table, shell::CommandCall("slow", Json::object(), [=](bool, const Json& value) {
                         if (answers->fetch_add(1) == 0) slow->set_value(value);
                       })));
  const auto meanwhile = call("ui_log", Json{{"level", "info"}, {"message", "meanwhile"}});
  ASSERT_TRUE(meanwhile);
  EXPECT_EQ(meanwhile->value, (Json{"info", "meanwhile"}));
  EXPECT_EQ(answers->load(), 0);
  release.set_value();
  auto done = slow->get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(done.get(), "done");
  EXPECT_FALSE(ran_here);
  runtime.stop();
  EXPECT_EQ(answers->load(), 1);
}

TEST_F(DispatcherTest, UnknownNamesAreNotTakenEvenWhenTheyDifferOnlyInCase) {
  EXPECT_FALSE(call("UI_LOG", Json::object()).has_value());
  EXPECT_FALSE(call("ui_lag", Json::object()).has_value());
  EXPECT_FALSE(call("", Json::object()).has_value());
}

TEST(DispatcherState, MissingInjectedStateNamesTheArgumentAndTheCommand) {
  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app(shell, runtime, config);
  CommandTable table = shaped_table();
  std::promise<Json> answer;
  ASSERT_TRUE(dispatch(app, table,
                       shell::CommandCall("open_sync_folder", Json::object(), [&](bool ok, const Json& v) {
                         EXPECT_FALSE(ok);
                         answer.set_value(v);
                       })));
  EXPECT_EQ(answer.get_future().get(),
            "state not managed for field `monitor` on command `open_sync_folder`. You must call `.manage()` "
            "before using this command");
}

// A result written as JSON text reaches a shell that takes text unchanged, and any other shell as the
// value it spells; a failure is a failure either way.
TEST_F(DispatcherTest, TextResultsReachTheShellAsTextOrAsValues) {
  EXPECT_EQ(call("list_folder", Json{{"path", "/Client \"A\""}})->value,
            Json::parse(R"([{"path":"/Client \"A\""}])"));
  const auto failed = call("list_folder", Json{{"path", "/gone"}});
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->value, "No es troba la carpeta");

  auto text = std::make_shared<std::promise<std::string>>();
  shell::CommandCall c(
      "list_folder", Json{{"path", "/A"}}, [](bool, const Json&) { ADD_FAILURE() << "answered as a value"; },
      [text](std::string value_json) { text->set_value(std::move(value_json)); });
  ASSERT_TRUE(dispatch(app, table, c));
  auto future = text->get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(future.get(), R"([{"path":"/A"}])");
}

// A result's beginning sent ahead reaches a reader that takes parts before the remainder; any other reader
// gets the whole text at once, and a failure after it only the failure.
TEST_F(DispatcherTest, PartsSentAheadReachAReaderThatTakesThemFirst) {
  EXPECT_EQ(call("list_folder_rows", Json{{"path", "/A"}})->value, Json::parse("[1,2]"));
  const auto failed = call("list_folder_rows", Json{{"path", "/gone"}});
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->value, "No es troba la carpeta");

  auto heard = std::make_shared<std::vector<std::string>>();
  auto done = std::make_shared<std::promise<void>>();
  shell::CommandCall c(
      "list_folder_rows", Json{{"path", "/A"}},
      [](bool, const Json&) { ADD_FAILURE() << "answered as a value"; },
      [heard, done](std::string rest) {
        heard->push_back("rest " + rest);
        done->set_value();
      });
  c.take_parts_ahead([heard](std::string part) { heard->push_back("ahead " + part); });
  ASSERT_TRUE(dispatch(app, table, c));
  ASSERT_EQ(done->get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(*heard, (std::vector<std::string>{"ahead [1,", "rest 2]"}));
}

// A shell that takes failures whole hears a failure's kind and item beside its text, and the page's answer
// carries them beside the text; a shell that takes texts alone gets the same text. A failure with neither
// answers exactly as failures always did.
TEST_F(DispatcherTest, FailuresCarryTheirKindAndItemBesideTheUnchangedText) {
  const auto answer_of = [&](const std::string& name) {
    auto whole = std::make_shared<std::promise<std::string>>();
    shell::CommandCall c(
        name, Json::object(), [](bool, const Json&) { ADD_FAILURE() << "answered by the text alone"; }, {},
        [whole](const Failure& failure) { whole->set_value(shell::failure_answer_text(failure)); });
    EXPECT_TRUE(dispatch(app, table, c));
    auto future = whole->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return future.get();
  };
  for (const std::string name : {"missing_sync", "missing_async"}) {
    EXPECT_EQ(
        answer_of(name),
        R"({"ok":false,"value":"syncthing returned 404 Not Found","kind":"notFound","item":"/B/b.pdf"})");
    EXPECT_EQ(call(name, Json::object())->value, "syncthing returned 404 Not Found") << name;
  }
  EXPECT_EQ(answer_of("tokens_load"), shell::answer_text(false, R"("load tokens: boom")"));
  EXPECT_EQ(answer_of("throws_other"), R"({"ok":false,"value":"unexpected"})");
  EXPECT_EQ(shell::failure_answer_text(Failure("a\xff", FailureKind::EngineUnreachable)),
            "{\"ok\":false,\"value\":\"a\xEF\xBF\xBD\",\"kind\":\"engineUnreachable\"}");
}

}  // namespace
}  // namespace durnavel
