// The session tokens against the real Secret Service: GNOME Keyring on a private D-Bus session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>

#include "base/failure.hpp"
#include "shell/gtk/secret_store.hpp"
#include "support/failure_text.hpp"
#include "support/private_secret_service.hpp"
#include "tokens/token_store.hpp"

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

using test::failure_of;

class KeyringTokens : public ::testing::Test {
 protected:
  void SetUp() override { gtk::SecretStore().remove(kService, "session-tokens"); }
  gtk::SecretStore store;
};

TEST_F(KeyringTokens, SaveLoadAndClearOneItemFoundByServiceAndUser) {
  TokenCache cache;
  EXPECT_EQ(cache.load(store, kService), std::nullopt);
  const std::string tokens = R"({"accessToken":{"token":"a\u00e0€😀","expiration":1},"refreshToken":{}})";
  cache.save(store, kService, tokens);
  EXPECT_EQ(lookup_directly(), tokens);

  // A later run (a new cache and store) reads what this one saved.
  TokenCache next_run;
  gtk::SecretStore next_store;
  EXPECT_EQ(next_run.load(next_store, kService), tokens);
  cache.save(store, kService, "abc");  // replaces the secret of the same item
  EXPECT_EQ(lookup_directly(), "abc");

  cache.clear(store, kService);
  EXPECT_EQ(lookup_directly(), std::nullopt);
  EXPECT_EQ(TokenCache().load(store, kService), std::nullopt);
  cache.clear(store, kService);  // nothing left to delete: still fine
}

TEST_F(KeyringTokens, TheStoreIsReadOncePerRun) {
  store_directly(SECRET_COLLECTION_DEFAULT, "first");
  TokenCache cache;
  EXPECT_EQ(cache.load(store, kService), "first");
  store_directly(SECRET_COLLECTION_DEFAULT, "changed by someone else");
  EXPECT_EQ(cache.load(store, kService), "first");
  EXPECT_EQ(TokenCache().load(store, kService), "changed by someone else");
}

TEST_F(KeyringTokens, TooLongTextIsRefusedAndNothingIsWritten) {
  TokenCache cache;
  cache.save(store, kService, "kept");
  EXPECT_EQ(
      failure_of([&] { cache.save(store, kService, std::string(1281, 'x')); }),
      "save tokens: Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  EXPECT_EQ(lookup_directly(), "kept");
  EXPECT_EQ(cache.load(store, kService), "kept");
  cache.save(store, kService, std::string(1280, 'x'));
  EXPECT_EQ(lookup_directly(), std::string(1280, 'x'));
}

TEST_F(KeyringTokens, SecretThatIsNotTextIsReportedAsSuch) {
  store_directly(SECRET_COLLECTION_DEFAULT, "\xff\xfe\x00binary");
  EXPECT_EQ(failure_of([&] { TokenCache().load(store, kService); }),
            "load tokens: Data is not UTF-8 encoded");
}

TEST_F(KeyringTokens, TwoMatchingItemsAreAmbiguousUntilCleared) {
  store_directly(SECRET_COLLECTION_DEFAULT, "one");
  store_directly(SECRET_COLLECTION_SESSION, "two");
  const auto text = failure_of([&] { TokenCache().load(store, kService); });
  EXPECT_TRUE(text.starts_with("load tokens: Entry is matched by 2 credentials: /org/freedesktop/secrets/"))
      << text;
  EXPECT_TRUE(failure_of([&] {
                TokenCache().save(store, kService, "x");
              }).starts_with("save tokens: Entry is matched by 2"));
  TokenCache().clear(store, kService);
  EXPECT_EQ(TokenCache().load(store, kService), std::nullopt);
}

TEST_F(KeyringTokens, StoreThatIsGoneFailsAtOnceAndIsReadAgainOnceBack) {
  TokenCache cache;
  cache.save(store, kService, "before");
  TokenCache later;
  secrets->stop_keyring();
  const auto started = std::chrono::steady_clock::now();
  const auto text = failure_of([&] { later.load(store, kService); });
  EXPECT_TRUE(text.starts_with("load tokens: Couldn't access platform secure storage: ")) << text;
  EXPECT_TRUE(failure_of([&] {
                later.save(store, kService, "x");
              }).starts_with("save tokens: Couldn't access platform secure storage: "));
  EXPECT_TRUE(failure_of([&] {
                later.clear(store, kService);
              }).starts_with("clear tokens: Couldn't access platform secure storage: "));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  secrets->start_keyring();  // the same keyring files: what was saved is still there
  TokenCache fresh;
  EXPECT_EQ(fresh.load(store, kService), "before");
}

TEST_F(KeyringTokens, StoreThatDoesNotAnswerFailsWithinTheTimeLimitInsteadOfHanging) {
  gtk::SecretStore quick(500ms);
  TokenCache cache;
  quick.save(kService, "session-tokens", "still here");
  secrets->pause_keyring();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_of([&] { cache.load(quick, kService); }),
            "load tokens: Couldn't access platform secure storage: the Secret Service did not answer within "
            "500 ms");
  EXPECT_EQ(failure_of([&] { cache.save(quick, kService, "x"); }),
            "save tokens: Couldn't access platform secure storage: the Secret Service did not answer within "
            "500 ms");
  secret_service_disconnect();  // also while connecting anew
  EXPECT_EQ(failure_of([&] { cache.clear(quick, kService); }),
            "clear tokens: Couldn't access platform secure storage: the Secret Service did not answer within "
            "500 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
  secrets->resume_keyring();
  quick.save(kService, "session-tokens", "still here");  // the clear failed: nothing changed
  EXPECT_EQ(TokenCache().load(quick, kService), "still here");
}

TEST_F(KeyringTokens, LockedKeyringFailsInsteadOfPrompting) {
  store_directly(SECRET_COLLECTION_DEFAULT, "t");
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

  EXPECT_EQ(
      failure_of([&] { TokenCache().load(store, kService); }),
      "load tokens: Couldn't access platform secure storage: the keyring that holds the entry is locked");
  gtk::SecretStore quick(500ms);
  const auto text = failure_of([&] { TokenCache().save(quick, kService, "x"); });
  EXPECT_TRUE(text.starts_with("save tokens: Couldn't access platform secure storage: ")) << text;
  secrets->stop_keyring();  // started again, the login keyring is unlocked
  secrets->start_keyring();
  EXPECT_EQ(TokenCache().load(store, kService), "t");
}

}  // namespace
}  // namespace durnavel::tokens
