#include "tokens/token_commands.hpp"

#include <gtest/gtest.h>

#include <future>

#include "dispatch/dispatcher.hpp"
#include "support/gated_credential_store.hpp"
#include "support/log_capture.hpp"
#include "tokens/token_service.hpp"
#include "tokens/token_store.hpp"

namespace durnavel::tokens {
namespace {

using namespace std::chrono_literals;
using Kind = shell::CredentialStore::ErrorKind;
using StoreError = shell::CredentialStore::StoreError;

// The shell with a store that the test can fail from its own thread while the runtime uses it.
class ShellWithGatedStore : public shell::FakeShell {
 public:
  shell::CredentialStore& credentials() override { return store; }
  test::GatedCredentialStore store;
};

class TokenCommands : public ::testing::Test {
 protected:
  TokenCommands() { register_token_commands(table); }
  ~TokenCommands() override {
    // The process cache outlives the test: leave it empty for the next one.
    store.fail_with(std::nullopt);
    call("tokens_clear");
  }

  // The page's answer text ({"ok":…,"value":…} with a failure's kind beside it), waited for.
  std::string call(const std::string& name, Json args = Json::object()) {
    auto answered = std::make_shared<std::promise<std::string>>();
    shell::CommandCall c(
        name, std::move(args),
        [answered](bool ok, const Json& value) { answered->set_value(shell::answer_text(ok, value.dump())); },
        {}, [answered](const Failure& failure) { answered->set_value(shell::failure_answer_text(failure)); });
    EXPECT_TRUE(dispatch(app, table, c)) << name;
    auto answer = answered->get_future();
    if (answer.wait_for(10s) != std::future_status::ready) return "no answer";
    return answer.get();
  }

  test::LogCapture log;
  ShellWithGatedStore shell;
  test::GatedCredentialStore& store = shell.store;
  Runtime runtime{1, 1};
  config::AppConfig config;
  App app{shell, runtime, config};
  CommandTable table;
};

const std::string kNull = R"({"ok":true,"value":null})";

TEST_F(TokenCommands, TheTokenCommandsRunOffTheUiThread) {
  EXPECT_EQ(table.names(), (std::vector<std::string>{"tokens_clear", "tokens_load", "tokens_save"}));
  for (const char* name : {"tokens_load", "tokens_save", "tokens_clear"}) {
    EXPECT_FALSE(std::holds_alternative<SyncHandler>(table.find(name)->handler)) << name;
  }
}

TEST_F(TokenCommands, AnswerTextNullOrTheFailureWithItsKind) {
  set_token_service("com.durnavel.sync");
  set_token_service("something.else");  // the first value stays
  EXPECT_EQ(token_service_name(), "com.durnavel.sync");

  call("tokens_clear");
  store.fail_with(StoreError{Kind::NoStorageAccess, "no Secret Service"});
  // Cleared above, so answered from the cache without the store.
  EXPECT_EQ(call("tokens_load"), kNull);
  EXPECT_EQ(
      call("tokens_save", {{"json", "abc"}}),
      R"({"ok":false,"value":"save tokens: Couldn't access platform secure storage: no Secret Service",)"
      R"("kind":"keyringUnreachable"})");
  store.fail_with(StoreError{Kind::Locked, "the keyring that would hold the entry is locked"});
  EXPECT_EQ(
      call("tokens_save", {{"json", "abc"}}),
      R"({"ok":false,"value":"save tokens: Couldn't access platform secure storage: the keyring that would )"
      R"(hold the entry is locked","kind":"keyringLocked"})");
  store.fail_with(std::nullopt);

  EXPECT_EQ(call("tokens_save", {{"json", "abc"}}), kNull);
  EXPECT_EQ(store.entry("com.durnavel.sync", "session-tokens"), "abc");
  EXPECT_EQ(call("tokens_load"), R"({"ok":true,"value":"abc"})");
  EXPECT_EQ(
      call("tokens_save", {{"json", 5}}),
      R"({"ok":false,"value":"invalid args `json` for command `tokens_save`: invalid type: integer `5`, expected a string"})");
  EXPECT_EQ(call("tokens_clear"), kNull);
  EXPECT_EQ(call("tokens_load"), kNull);
  EXPECT_EQ(store.entry("com.durnavel.sync", "session-tokens"), std::nullopt);
}

TEST_F(TokenCommands, ARenewedPairIsKeptWhenTheStoreCannotTakeIt) {
  EXPECT_EQ(call("tokens_save", {{"json", "signed in"}}), kNull);
  store.fail_with(StoreError{Kind::NoStorageAccess, "stopped"});
  EXPECT_EQ(call("tokens_save", {{"json", "renewed"}, {"keepUnwritten", true}}), kNull);
  EXPECT_EQ(call("tokens_load"), R"({"ok":true,"value":"renewed"})");
  // Anything but true is a new session, which counts only once written.
  EXPECT_EQ(call("tokens_save", {{"json", "other"}, {"keepUnwritten", "yes"}}),
            R"({"ok":false,"value":"save tokens: Couldn't access platform secure storage: stopped",)"
            R"("kind":"keyringUnreachable"})");
  EXPECT_EQ(call("tokens_load"), R"({"ok":true,"value":"renewed"})");
}

}  // namespace
}  // namespace durnavel::tokens
