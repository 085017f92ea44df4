// The session tokens against the real Secret Service: GNOME Keyring on a private D-Bus session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/failure.hpp"
#include "dispatch/dispatcher.hpp"
#include "shell/fake/fake_shell.hpp"
#include "shell/gtk/secret_store.hpp"
#include "support/private_secret_service.hpp"
#include "support/run_task.hpp"
#include "tokens/token_commands.hpp"
#include "tokens/token_store.hpp"
#include "window/window_commands.hpp"

namespace durnavel::tokens {
namespace {

using namespace std::chrono_literals;
const std::string kService = "com.durnavel.sync";

test::PrivateSecretService* secrets = nullptr;

class SecretServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    secrets = new test::PrivateSecretService;
    secrets->start_keyring();
    // The bus goes away before this process does; that must not end the process.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
  }
  void TearDown() override {
    delete secrets;
    secrets = nullptr;
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SecretServiceEnvironment);

// The entry as another program sees it: found by the attributes service and user alone.
const SecretSchema* lookup_schema() {
  static SecretSchema* schema =
      secret_schema_new("org.freedesktop.Secret.Generic", SECRET_SCHEMA_DONT_MATCH_NAME, "service",
                        SECRET_SCHEMA_ATTRIBUTE_STRING, "user", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return schema;
}

std::optional<std::string> lookup_directly() {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(lookup_schema(), nullptr, &error, "service", kService.c_str(),
                                              "user", "session-tokens", nullptr);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  if (!secret) return std::nullopt;
  std::string out(secret);
  secret_password_free(secret);
  return out;
}

void store_directly(const char* collection, const std::string& bytes) {
  GError* error = nullptr;
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
  GHashTable* attributes = secret_attributes_build(lookup_schema(), "service", kService.c_str(), "user",
                                                   "session-tokens", nullptr);
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr);
  secret_service_store_sync(service, lookup_schema(), attributes, collection, "test item", value, nullptr,
                            &error);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  g_object_unref(service);
  g_hash_table_unref(attributes);
  secret_value_unref(value);
}

// Locks the login keyring, as the desktop does after a while or on the user's word.
void lock_login_keyring() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr);
  SecretCollection* login = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                             SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(login, nullptr);
  GList* objects = g_list_append(nullptr, login);
  secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  ASSERT_EQ(error, nullptr) << error->message;
  g_list_free(objects);
  g_object_unref(login);
  g_object_unref(service);
}

// Something else on the bus under the Secret Service's name: it answers every call with an error of a
// name GDBus does not know, or never answers at all.
class SecretServiceStandIn {
 public:
  // `error_name` empty: calls are never answered.
  explicit SecretServiceStandIn(std::string error_name) : error_name_(std::move(error_name)) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        secrets->address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) throw std::runtime_error(error->message);
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, &error);
    if (!reply) throw std::runtime_error(error->message);
    g_variant_unref(reply);
    filter_ = g_dbus_connection_add_filter(connection_, &SecretServiceStandIn::on_message, this, nullptr);
  }
  ~SecretServiceStandIn() {
    g_dbus_connection_remove_filter(connection_, filter_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    secret_service_disconnect();  // let the next test meet the keyring anew
  }

 private:
  // Runs on GDBus's own thread for each message that arrives; a method call is answered (or not) here.
  static GDBusMessage* on_message(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                                  gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      return message;
    }
    const auto& error_name = static_cast<SecretServiceStandIn*>(data)->error_name_;
    if (!error_name.empty()) {
      GDBusMessage* reply =
          g_dbus_message_new_method_error(message, error_name.c_str(), "%s", "the store broke down");
      g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
      g_object_unref(reply);
    }
    g_object_unref(message);
    return nullptr;
  }

  std::string error_name_;
  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
};

// Waits (some seconds at most) until `done` holds.
template <typename F>
bool eventually(F done, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  return done();
}

class KeyringTokens : public ::testing::Test {
 protected:
  void SetUp() override { gtk::SecretStore().remove(kService, "session-tokens"); }

  TokenPlace place(shell::CredentialStore& in) { return {runtime, in, kService}; }
  std::optional<std::string> load(TokenCache& cache) {
    return test::run_task(runtime, cache.load(place(store)));
  }
  void save(TokenCache& cache, const std::string& text) {
    test::run_task(runtime, cache.save(place(store), text));
  }
  void clear(TokenCache& cache) { test::run_task(runtime, cache.clear(place(store))); }
  // The failure a store call ends with; "no failure" when it succeeds.
  std::optional<Failure> failure_of(Task<void> task) {
    return test::failure_caught(runtime, std::move(task));
  }
  std::string failure_text(Task<void> task) {
    const auto failure = failure_of(std::move(task));
    return failure ? failure->text() : "no failure";
  }
  Task<void> loading(TokenCache& cache, shell::CredentialStore& in) { co_await cache.load(place(in)); }

  gtk::SecretStore store;
  Runtime runtime{1, 2};
};

TEST_F(KeyringTokens, SaveLoadAndClearOneItemFoundByServiceAndUser) {
  TokenCache cache;
  EXPECT_EQ(load(cache), std::nullopt);
  const std::string tokens = R"({"accessToken":{"token":"a\u00e0€😀","expiration":1},"refreshToken":{}})";
  save(cache, tokens);
  EXPECT_EQ(lookup_directly(), tokens);

  // A later run (a new cache and store) reads what this one saved.
  TokenCache next_run;
  gtk::SecretStore next_store;
  EXPECT_EQ(test::run_task(runtime, next_run.load(place(next_store))), tokens);
  save(cache, "abc");  // replaces the secret of the same item
  EXPECT_EQ(lookup_directly(), "abc");

  clear(cache);
  EXPECT_EQ(lookup_directly(), std::nullopt);
  TokenCache after;
  EXPECT_EQ(load(after), std::nullopt);
  clear(cache);  // nothing left to delete: still fine
}

TEST_F(KeyringTokens, TheStoreIsReadOncePerRun) {
  store_directly(SECRET_COLLECTION_DEFAULT, "first");
  TokenCache cache;
  EXPECT_EQ(load(cache), "first");
  store_directly(SECRET_COLLECTION_DEFAULT, "changed by someone else");
  EXPECT_EQ(load(cache), "first");
  TokenCache next_run;
  EXPECT_EQ(load(next_run), "changed by someone else");
}

TEST_F(KeyringTokens, TooLongTextIsRefusedAndNothingIsWritten) {
  TokenCache cache;
  save(cache, "kept");
  EXPECT_EQ(
      failure_text(cache.save(place(store), std::string(1281, 'x'))),
      "save tokens: Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  EXPECT_EQ(lookup_directly(), "kept");
  EXPECT_EQ(load(cache), "kept");
  save(cache, std::string(1280, 'x'));
  EXPECT_EQ(lookup_directly(), std::string(1280, 'x'));
}

TEST_F(KeyringTokens, SecretThatIsNotTextIsReportedAsSuch) {
  store_directly(SECRET_COLLECTION_DEFAULT, "\xff\xfe\x00binary");
  TokenCache cache;
  EXPECT_EQ(failure_text(loading(cache, store)), "load tokens: Data is not UTF-8 encoded");
}

TEST_F(KeyringTokens, TwoMatchingItemsAreAmbiguousUntilCleared) {
  store_directly(SECRET_COLLECTION_DEFAULT, "one");
  store_directly(SECRET_COLLECTION_SESSION, "two");
  TokenCache cache;
  const auto text = failure_text(loading(cache, store));
  EXPECT_TRUE(text.starts_with("load tokens: Entry is matched by 2 credentials: /org/freedesktop/secrets/"))
      << text;
  EXPECT_TRUE(failure_text(cache.save(place(store), "x")).starts_with("save tokens: Entry is matched by 2"));
  clear(cache);
  TokenCache next_run;
  EXPECT_EQ(load(next_run), std::nullopt);
}

TEST_F(KeyringTokens, StoreThatIsGoneFailsAtOnceAndIsReadAgainOnceBack) {
  TokenCache cache;
  save(cache, "before");
  TokenCache later;
  secrets->stop_keyring();
  const auto started = std::chrono::steady_clock::now();
  const auto text = failure_text(loading(later, store));
  EXPECT_TRUE(text.starts_with("load tokens: Couldn't access platform secure storage: ")) << text;
  EXPECT_TRUE(failure_text(later.save(place(store), "x"))
                  .starts_with("save tokens: Couldn't access platform secure storage: "));
  EXPECT_TRUE(failure_text(later.clear(place(store)))
                  .starts_with("clear tokens: Couldn't access platform secure storage: "));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  secrets->start_keyring();  // the same keyring files: what was saved is still there
  TokenCache fresh;
  EXPECT_EQ(load(fresh), "before");
}

TEST_F(KeyringTokens, StoreThatDoesNotAnswerFailsWithinTheTimeLimitInsteadOfHanging) {
  gtk::SecretStore quick(500ms);
  TokenCache cache;
  quick.save(kService, "session-tokens", "still here");
  secrets->pause_keyring();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_text(loading(cache, quick)),
            "load tokens: Couldn't access platform secure storage: the Secret Service did not answer within "
            "500 ms");
  EXPECT_EQ(failure_text(cache.save(place(quick), "x")),
            "save tokens: Couldn't access platform secure storage: the Secret Service did not answer within "
            "500 ms");
  secret_service_disconnect();  // also while connecting anew
  EXPECT_EQ(failure_text(cache.clear(place(quick))),
            "clear tokens: Couldn't access platform secure storage: the Secret Service did not answer within "
            "500 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
  secrets->resume_keyring();
  quick.save(kService, "session-tokens", "still here");  // the clear failed: nothing changed
  TokenCache next_run;
  EXPECT_EQ(test::run_task(runtime, next_run.load(place(quick))), "still here");
}

// Signing in while the login keyring is locked: told as such at once, without asking the user to unlock
// it (nobody would answer within the store's time limit) and without waiting for that limit.
TEST_F(KeyringTokens, LockedKeyringIsToldAsLockedInsteadOfPrompting) {
  for (const bool entry_exists : {true, false}) {
    SCOPED_TRACE(entry_exists ? "the entry exists" : "no entry yet");
    if (entry_exists) store_directly(SECRET_COLLECTION_DEFAULT, "t");
    lock_login_keyring();

    TokenCache cache;
    if (entry_exists) {
      const auto read = failure_of(loading(cache, store));
      ASSERT_TRUE(read);
      EXPECT_EQ(
          read->text(),
          "load tokens: Couldn't access platform secure storage: the keyring that holds the entry is locked");
      EXPECT_EQ(read->kind(), FailureKind::KeyringLocked);
    } else {
      EXPECT_EQ(load(cache), std::nullopt);
    }
    const auto started = std::chrono::steady_clock::now();
    const auto saved = failure_of(cache.save(place(store), "x"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->text().starts_with("save tokens: Couldn't access platform secure storage: "))
        << saved->text();
    EXPECT_EQ(saved->kind(), FailureKind::KeyringLocked) << saved->text();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);

    secrets->stop_keyring();  // started again, the login keyring is unlocked
    secrets->start_keyring();
    TokenCache next_run;
    EXPECT_EQ(load(next_run), entry_exists ? std::optional<std::string>("t") : std::nullopt);
    clear(next_run);
  }
}

// A renewal spends the stored refresh token: the renewed pair is the one used from then on, also when the
// keyring is locked or stopped at that moment, and the keyring gets it once it answers again.
TEST_F(KeyringTokens, RenewedPairOutlivesAStoppedOrLockedKeyringAndIsWrittenOnceItIsBack) {
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "stopped");
    TokenCache cache{WriteRetry{100ms, 500ms}};
    save(cache, "signed in");
    if (locked) {
      lock_login_keyring();
    } else {
      secrets->stop_keyring();
    }
    cache.keep(place(store), "renewed");
    EXPECT_EQ(load(cache), "renewed");
    cache.keep(place(store), "renewed again");  // the next renewal uses the renewed refresh token
    EXPECT_EQ(load(cache), "renewed again");
    std::this_thread::sleep_for(300ms);  // a few tries, while the keyring cannot take it
    EXPECT_TRUE(cache.store_behind());
    EXPECT_EQ(load(cache), "renewed again");

    if (locked) secrets->stop_keyring();
    secrets->start_keyring();  // back, and unlocked
    ASSERT_TRUE(eventually([&] { return !cache.store_behind(); }));
    EXPECT_EQ(lookup_directly(), "renewed again");
    TokenCache next_run;
    EXPECT_EQ(load(next_run), "renewed again");
  }
}

// Shell with the real credential store behind the page's commands.
class ShellWithKeyring : public shell::FakeShell {
 public:
  shell::CredentialStore& credentials() override { return keyring; }
  gtk::SecretStore keyring;
};

// The page's token commands leave the UI thread free while the keyring does not answer: another command is
// answered meanwhile.
TEST_F(KeyringTokens, AKeyringThatDoesNotAnswerHoldsUpNoOtherCommand) {
  ShellWithKeyring shell;
  config::AppConfig config;
  App app{shell, runtime, config};
  CommandTable table;
  register_token_commands(table);
  window::register_window_commands(table);  // ui_log
  struct Answer {
    std::promise<std::string> promise;
    std::future<std::string> future = promise.get_future();
  };
  const auto call = [&](const std::string& name, Json args) {
    auto answer = std::make_shared<Answer>();
    shell::CommandCall c(name, std::move(args), [answer](bool ok, const Json& value) {
      answer->promise.set_value(shell::answer_text(ok, value.dump()));
    });
    EXPECT_TRUE(dispatch(app, table, c));
    return answer;
  };
  const auto answered = [](const std::shared_ptr<Answer>& answer, std::chrono::milliseconds wait) {
    return answer->future.wait_for(wait) == std::future_status::ready;
  };

  ASSERT_TRUE(answered(call("tokens_load", Json::object()), 10s));
  for (const bool by_name : {false, true}) {
    SCOPED_TRACE(by_name ? "another program holds the name and never answers"
                         : "the keyring is stopped with SIGSTOP");
    std::optional<SecretServiceStandIn> silent;
    if (by_name) {
      secrets->stop_keyring();
      silent.emplace("");
    } else {
      secrets->pause_keyring();
    }
    const auto saving = call("tokens_save", {{"json", "signed in"}});
    EXPECT_FALSE(answered(saving, 0ms));  // dispatch came back without waiting for the keyring
    const auto loading = call("tokens_load", Json::object());
    const auto logging = call("ui_log", {{"message", "still answered"}});
    EXPECT_TRUE(answered(loading, 2s));
    EXPECT_TRUE(answered(logging, 2s));
    EXPECT_FALSE(answered(saving, 0ms));  // still waiting for the keyring

    if (by_name) {
      // Nothing ever answers: the save fails within the store's time limit.
      ASSERT_TRUE(answered(saving, 10s));
      EXPECT_EQ(saving->future.get(),
                R"({"ok":false,"value":"save tokens: Couldn't access platform secure storage: the Secret )"
                R"(Service did not answer within 5 s"})");
      silent.reset();
      secrets->start_keyring();
    } else {
      // The keyring comes back in time and takes it.
      secrets->resume_keyring();
      ASSERT_TRUE(answered(saving, 10s));
      EXPECT_EQ(saving->future.get(), R"({"ok":true,"value":null})");
      EXPECT_EQ(lookup_directly(), "signed in");
    }
  }
  call("tokens_clear", Json::object())->future.wait_for(10s);
}

// A store that answers with an error GDBus has no name for was reached: it failed, it is not out of reach.
TEST_F(KeyringTokens, AnErrorWithoutAKnownNameIsTheStoresOwnFailure) {
  secrets->stop_keyring();
  {
    SecretServiceStandIn failing("org.example.Error.Nameless");
    TokenCache cache;
    EXPECT_EQ(failure_text(cache.save(place(store), "x")),
              "save tokens: Platform secure storage failure: the store broke down");
  }
  secrets->start_keyring();
}

// The keyring restarted under a running program knows nothing of the session libsecret opened with the
// one before ("The session wrapping the secret does not exist"): the next call goes through all the same.
TEST_F(KeyringTokens, AKeyringRestartedUnderTheProgramTakesTheNextSignIn) {
  TokenCache cache;
  save(cache, "before the restart");
  secrets->stop_keyring();
  secrets->start_keyring();
  TokenCache next_sign_in;
  EXPECT_EQ(failure_text(next_sign_in.save(place(store), "after the restart")), "no failure");
  EXPECT_EQ(lookup_directly(), "after the restart");
  secrets->stop_keyring();
  secrets->start_keyring();
  TokenCache next_run;
  EXPECT_EQ(load(next_run), "after the restart");
}

// A sign-out while the keyring is locked (through the Secret Service's Lock): the session does not stay
// in the keyring for the next start once it is unlocked again.
TEST_F(KeyringTokens, ASignOutWithTheKeyringLockedLeavesNoSessionBehind) {
  TokenCache cache;
  save(cache, "signed in");
  lock_login_keyring();
  const auto failure = failure_of(cache.clear(place(store)));
  if (failure) EXPECT_EQ(failure->kind(), FailureKind::KeyringLocked) << failure->text();
  EXPECT_EQ(load(cache), std::nullopt);
  secrets->stop_keyring();  // started again, the login keyring is unlocked
  secrets->start_keyring();
  if (failure) {
    // Not taken: offered again until the keyring takes it.
    ASSERT_TRUE(eventually([&] { return !cache.store_behind(); }, 30s));
  }
  EXPECT_EQ(lookup_directly(), std::nullopt);
  TokenCache next_run;
  EXPECT_EQ(load(next_run), std::nullopt);
}

}  // namespace
}  // namespace durnavel::tokens
