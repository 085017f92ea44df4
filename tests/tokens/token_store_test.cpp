#include "tokens/token_store.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/failure_text.hpp"
#include "support/program_runtime.hpp"
#include "tokens/token_commands.hpp"
#include "tokens/token_service.hpp"

namespace durnavel::tokens {
namespace {

using Kind = shell::CredentialStore::ErrorKind;
using StoreError = shell::CredentialStore::StoreError;
const std::string kService = "com.durnavel.sync";

using test::failure_of;

class Tokens : public ::testing::Test {
 protected:
  shell::FakeCredentialStore store;
  TokenCache cache;

  std::optional<std::string> stored() {
    auto saved_loads = store.loads;
    auto value = store.load(kService, "session-tokens");
    store.loads = saved_loads;
    return value;
  }
};

TEST_F(Tokens, NothingStoredLoadsNullAndTheStoreIsReadOnce) {
  EXPECT_EQ(cache.load(store, kService), std::nullopt);
  EXPECT_EQ(cache.load(store, kService), std::nullopt);
  EXPECT_EQ(store.loads, 1);
}

TEST_F(Tokens, SavedTextIsStoredUnparsedAndAnsweredFromTheCache) {
  cache.save(store, kService, "abc");
  EXPECT_EQ(stored(), "abc");
  EXPECT_EQ(cache.load(store, kService), "abc");
  EXPECT_EQ(store.loads, 0);
}

TEST_F(Tokens, AStoredTextIsLoadedOnceThenServedFromTheCache) {
  store.save(kService, "session-tokens", R"({"accessToken":{}})");
  EXPECT_EQ(cache.load(store, kService), R"({"accessToken":{}})");
  store.save(kService, "session-tokens", "changed behind our back");
  EXPECT_EQ(cache.load(store, kService), R"({"accessToken":{}})");
  EXPECT_EQ(store.loads, 1);
}

TEST_F(Tokens, TextLongerThan1280Utf16UnitsIsRefusedAndTheCacheKeepsItsValue) {
  const std::string too_long_text =
      "save tokens: Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
  const std::string bmp_1281(1281, 'a');
  std::string astral_641;  // each character outside the BMP takes two UTF-16 units
  for (int i = 0; i < 641; ++i) astral_641 += "\xF0\x9F\x98\x80";

  EXPECT_EQ(failure_of([&] { cache.save(store, kService, bmp_1281); }), too_long_text);
  EXPECT_EQ(failure_of([&] { cache.save(store, kService, astral_641); }), too_long_text);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(cache.load(store, kService), std::nullopt);  // still what the store holds

  const std::string bmp_1280(1280, 'a');
  cache.save(store, kService, bmp_1280);
  const std::string astral_640 = astral_641.substr(4);
  cache.save(store, kService, astral_640);
  EXPECT_EQ(failure_of([&] { cache.save(store, kService, bmp_1281); }), too_long_text);
  EXPECT_EQ(cache.load(store, kService), astral_640);
  EXPECT_EQ(stored(), astral_640);
}

TEST_F(Tokens, ClearDeletesAndAMissingEntryIsFine) {
  EXPECT_EQ(failure_of([&] { cache.clear(store, kService); }), "no failure");  // nothing stored
  EXPECT_EQ(cache.load(store, kService), std::nullopt);
  EXPECT_EQ(store.loads, 0);

  cache.save(store, kService, "t");
  cache.clear(store, kService);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(cache.load(store, kService), std::nullopt);
}

TEST_F(Tokens, FailedDeletionStillEmptiesTheCache) {
  cache.save(store, kService, "t");
  store.fail_with = StoreError{Kind::PlatformFailure, "the item could not be deleted"};
  EXPECT_EQ(failure_of([&] { cache.clear(store, kService); }),
            "clear tokens: Platform secure storage failure: the item could not be deleted");
  EXPECT_EQ(cache.load(store, kService), std::nullopt);
  EXPECT_EQ(store.loads, 0);
}

TEST_F(Tokens, FailedLoadIsNotCachedSoTheNextLoadReadsAgain) {
  store.save(kService, "session-tokens", "t");
  store.fail_with = StoreError{Kind::NoStorageAccess, "the Secret Service did not answer within 5 s"};
  EXPECT_EQ(
      failure_of([&] { cache.load(store, kService); }),
      "load tokens: Couldn't access platform secure storage: the Secret Service did not answer within 5 s");
  store.fail_with.reset();
  EXPECT_EQ(cache.load(store, kService), "t");
  EXPECT_EQ(store.loads, 2);
}

TEST_F(Tokens, FailedSaveKeepsTheCache) {
  cache.save(store, kService, "old");
  store.fail_with = StoreError{Kind::NoStorageAccess, "locked"};
  EXPECT_EQ(failure_of([&] { cache.save(store, kService, "new"); }),
            "save tokens: Couldn't access platform secure storage: locked");
  EXPECT_EQ(cache.load(store, kService), "old");
}

TEST_F(Tokens, AnEntryThatCannotBeMadeTouchesNeitherStoreNorCache) {
  const std::string text = "open keychain entry: Attribute service is invalid: cannot be empty";
  EXPECT_EQ(failure_of([&] { cache.load(store, ""); }), text);
  EXPECT_EQ(failure_of([&] { cache.save(store, "", "t"); }), text);
  EXPECT_EQ(failure_of([&] { cache.clear(store, ""); }), text);
  EXPECT_EQ(store.loads, 0);
  store.save(kService, "session-tokens", "t");
  EXPECT_EQ(cache.load(store, kService), "t");  // the cache was never marked loaded
}

TEST(StoreErrorText, EachKindReadsAsTheStoreDescribesIt) {
  const std::pair<StoreError, std::string> cases[] = {
      {{Kind::NoStorageAccess, "no bus"}, "Couldn't access platform secure storage: no bus"},
      {{Kind::PlatformFailure, "denied"}, "Platform secure storage failure: denied"},
      {{Kind::BadEncoding, ""}, "Data is not UTF-8 encoded"},
      {{Kind::TooLong, "", "password encoded as UTF-16", 2560},
       "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars"},
      {{Kind::Invalid, "cannot be empty", "user"}, "Attribute user is invalid: cannot be empty"},
      {{Kind::Ambiguous, "/a, /b", "", 2}, "Entry is matched by 2 credentials: /a, /b"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(describe_store_error(error), text);
}

TEST(Utf16Length, CountsSurrogatePairsForCharactersOutsideTheBmp) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\xC3\xA0\xE2\x82\xAC"), 2u);  // à €
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80x"), 3u);     // 😀 x
}

TEST(TokenCommands, UseTheShellsStoreUnderTheServiceSetFirst) {
  set_token_service("com.durnavel.sync");
  set_token_service("something.else");  // the first value stays
  EXPECT_EQ(token_service_name(), "com.durnavel.sync");

  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app{shell, runtime, config};
  tokens_save(app, R"({"refreshToken":{"token":"r","expiration":1}})");
  EXPECT_EQ(shell.credentials_store.load("com.durnavel.sync", "session-tokens"),
            R"({"refreshToken":{"token":"r","expiration":1}})");
  EXPECT_EQ(tokens_load(app), R"({"refreshToken":{"token":"r","expiration":1}})");
  tokens_clear(app);
  EXPECT_EQ(tokens_load(app), std::nullopt);
  EXPECT_EQ(shell.credentials_store.load("com.durnavel.sync", "session-tokens"), std::nullopt);
}

}  // namespace
}  // namespace durnavel::tokens
