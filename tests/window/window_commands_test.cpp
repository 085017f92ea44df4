#include "window/window_commands.hpp"

#include <gtest/gtest.h>

#include "dispatch/dispatcher.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/log_capture.hpp"
#include "support/program_runtime.hpp"
#include "window/page_log.hpp"
#include "window/window_state.hpp"

namespace durnavel::window {
namespace {

struct Answer {
  bool ok;
  Json value;
  bool operator==(const Answer&) const = default;
};

class WindowCommands : public ::testing::Test {
 protected:
  WindowCommands() { register_window_commands(table); }

  // The page's commands here are synchronous: answered before dispatch returns.
  Answer call(const std::string& name, Json args = Json::object()) {
    std::optional<Answer> answer;
    shell::CommandCall c(name, std::move(args), [&](bool ok, const Json& value) {
      answer = Answer{ok, value};
    });
    EXPECT_TRUE(dispatch(app, table, c)) << name;
    EXPECT_TRUE(answer.has_value()) << name;
    return answer.value_or(Answer{false, "no answer"});
  }

  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app{shell, runtime, config};
  CommandTable table;
};

const Answer kNull{true, nullptr};

TEST_F(WindowCommands, AllArePresentAndSynchronous) {
  for (const char* name : {"ui_log", "ui_ready", "window_visible", "set_ui_busy", "ui_activity"}) {
    const auto* command = table.find(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_TRUE(std::holds_alternative<SyncHandler>(command->handler)) << name;
  }
  EXPECT_EQ(table.names().size(), 5u);
}

TEST_F(WindowCommands, WindowCommandsAnswerAndAct) {
  auto state = std::make_shared<WindowState>(LaunchReason::manual());
  app.state().manage(state);

  EXPECT_EQ(call("window_visible"), (Answer{true, false}));
  EXPECT_EQ(call("ui_ready", {{"app", "ignored"}}), kNull);
  EXPECT_EQ(shell.window_calls(), (std::vector<std::string>{"show", "unminimize", "focus"}));
  EXPECT_EQ(call("window_visible"), (Answer{true, true}));

  EXPECT_EQ(call("set_ui_busy", {{"busy", true}}), kNull);
  EXPECT_TRUE(state->ui_busy);
  EXPECT_EQ(
      call("set_ui_busy"),
      (Answer{
          false,
          "invalid args `busy` for command `set_ui_busy`: command set_ui_busy missing required key busy"}));
  EXPECT_TRUE(state->ui_busy);  // unchanged by the failed call

  EXPECT_EQ(call("ui_activity"), kNull);
  EXPECT_TRUE(state->last_activity());
}

TEST_F(WindowCommands, UiLogNeverFailsAndWritesOneValidRecordPerCall) {
  test::LogCapture log;
  struct Case {
    const char* what;
    Json args;
    std::string logged;  // the record holds "webview: " + this
  };
  const std::string huge(100'000, 'x');
  const Case cases[] = {
      {"plain", {{"level", "warn"}, {"message", "hola"}}, "hola"},
      {"level null", {{"level", nullptr}, {"message", "sense nivell"}}, "sense nivell"},
      {"level a number", {{"level", 3}, {"message", "nivell 3"}}, "nivell 3"},
      {"message a number", {{"level", "info"}, {"message", 42}}, "42"},
      {"message an object", {{"message", {{"a", 1}}}}, "{\"a\":1}"},
      {"no keys", Json::object(), ""},
      {"args an array", Json::array({1, 2}), ""},
      {"invalid UTF-8", {{"message", "ab\x80\xff"}}, "ab\uFFFD\uFFFD"},
      {"huge text", {{"message", huge + "tail"}}, huge.substr(0, kUiLogMaxChars)},
  };
  for (const auto& c : cases) {
    const auto before = log.lines_with("webview: ").size();
    EXPECT_EQ(call("ui_log", c.args), kNull) << c.what;
    const auto lines = log.lines_with("webview: ");
    ASSERT_EQ(lines.size(), before + 1) << c.what;
    EXPECT_TRUE(lines.back().ends_with("webview: " + c.logged))
        << c.what << ": " << lines.back().substr(0, 200);
  }
}

}  // namespace
}  // namespace durnavel::window
