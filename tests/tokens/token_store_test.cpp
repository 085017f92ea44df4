#include "tokens/token_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "base/failure.hpp"
#include "support/fake_clock.hpp"
#include "support/gated_credential_store.hpp"
#include "support/log_capture.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "tokens/signed_out_mark.hpp"

namespace durnavel::tokens {
namespace {

using namespace std::chrono_literals;
using Kind = shell::CredentialStore::ErrorKind;
using StoreError = shell::CredentialStore::StoreError;
const std::string kService = "com.durnavel.sync";

// Waits (a few seconds at most) until `done` holds.
template <typename F>
bool eventually(F done) {
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

template <typename T>
bool still_waiting(const std::future<T>& answer) {
  return answer.wait_for(50ms) == std::future_status::timeout;
}

Task<void> loading(TokenCache& cache, TokenPlace place) { co_await cache.load(std::move(place)); }

class Tokens : public ::testing::Test {
 protected:
  // The store and the cache outlive the runtime, whose tasks use them until it stops.
  test::GatedCredentialStore store;
  TokenCache cache{WriteRetry{20ms, 100ms}};
  Runtime runtime{1, 2};

  TokenPlace place(const std::string& service = kService) { return {runtime, store, service}; }
  std::optional<std::string> load() { return test::run_task(runtime, cache.load(place())); }
  void save(const std::string& text) { test::run_task(runtime, cache.save(place(), text)); }
  void clear() { test::run_task(runtime, cache.clear(place())); }
  std::optional<std::string> stored() { return store.entry(kService, "session-tokens"); }
  std::optional<Failure> failure_of(Task<void> task) {
    return test::failure_caught(runtime, std::move(task));
  }
  std::string failure_text(Task<void> task) {
    const auto failure = failure_of(std::move(task));
    return failure ? failure->text() : "no failure";
  }
};

TEST_F(Tokens, NothingStoredLoadsNullAndTheStoreIsReadOnce) {
  EXPECT_EQ(load(), std::nullopt);
  EXPECT_EQ(load(), std::nullopt);
  EXPECT_EQ(store.loads(), 1);
}

TEST_F(Tokens, SavedTextIsStoredUnparsedAndAnsweredFromTheCache) {
  save("abc");
  EXPECT_EQ(stored(), "abc");
  EXPECT_EQ(load(), "abc");
  EXPECT_EQ(store.loads(), 0);
}

TEST_F(Tokens, AStoredTextIsLoadedOnceThenServedFromTheCache) {
  store.save(kService, "session-tokens", R"({"accessToken":{}})");
  EXPECT_EQ(load(), R"({"accessToken":{}})");
  store.save(kService, "session-tokens", "changed behind our back");
  EXPECT_EQ(load(), R"({"accessToken":{}})");
  EXPECT_EQ(store.loads(), 1);
}

TEST_F(Tokens, TextLongerThan1280Utf16UnitsIsRefusedAndTheCacheKeepsItsValue) {
  const std::string too_long_text =
      "save tokens: Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
  const std::string bmp_1281(1281, 'a');
  std::string astral_641;  // each character outside the BMP takes two UTF-16 units
  for (int i = 0; i < 641; ++i) astral_641 += "\xF0\x9F\x98\x80";

  EXPECT_EQ(failure_text(cache.save(place(), bmp_1281)), too_long_text);
  EXPECT_EQ(failure_text(cache.save(place(), astral_641)), too_long_text);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(load(), std::nullopt);  // still what the store holds

  const std::string bmp_1280(1280, 'a');
  save(bmp_1280);
  const std::string astral_640 = astral_641.substr(4);
  save(astral_640);
  EXPECT_EQ(failure_text(cache.save(place(), bmp_1281)), too_long_text);
  try {
    cache.keep(place(), bmp_1281);  // a renewed pair too long for any store is refused all the same
    ADD_FAILURE() << "kept a text that is too long";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.text(), too_long_text);
  }
  EXPECT_EQ(load(), astral_640);
  EXPECT_EQ(stored(), astral_640);
}

TEST_F(Tokens, ClearDeletesAndAMissingEntryIsFine) {
  EXPECT_EQ(failure_text(cache.clear(place())), "no failure");  // nothing stored
  EXPECT_EQ(load(), std::nullopt);
  EXPECT_EQ(store.loads(), 0);

  save("t");
  clear();
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(load(), std::nullopt);
}

TEST_F(Tokens, FailedLoadIsNotCachedSoTheNextLoadReadsAgain) {
  store.save(kService, "session-tokens", "t");
  store.fail_with(StoreError{Kind::NoStorageAccess, "the Secret Service did not answer within 5 s"});
  EXPECT_EQ(
      failure_text([&]() -> Task<void> { co_await cache.load(place()); }()),
      "load tokens: Couldn't access platform secure storage: the Secret Service did not answer within 5 s");
  store.fail_with(std::nullopt);
  EXPECT_EQ(load(), "t");
  EXPECT_EQ(store.loads(), 2);
}

TEST_F(Tokens, FailedSignInSaveKeepsTheCacheAndSaysWhenTheKeyringIsLocked) {
  save("old");
  const std::pair<StoreError, FailureKind> cases[] = {
      {{Kind::Locked, "the keyring that would hold the entry is locked"}, FailureKind::KeyringLocked},
      {{Kind::NoStorageAccess, "the Secret Service did not answer within 5 s"},
       FailureKind::KeyringUnreachable},
      {{Kind::PlatformFailure, "refused"}, FailureKind::Other},
  };
  for (const auto& [error, kind] : cases) {
    store.fail_with(error);
    const auto failure = failure_of(cache.save(place(), "new"));
    ASSERT_TRUE(failure) << error.detail;
    EXPECT_EQ(failure->text(), "save tokens: " + describe_store_error(error));
    EXPECT_EQ(failure->kind(), kind) << error.detail;
    EXPECT_EQ(load(), "old");
  }
  EXPECT_FALSE(cache.store_behind());
}

// A renewal spent the stored pair: the renewed one must be used even while the keyring cannot take it.
TEST_F(Tokens, RenewedPairIsUsedAtOnceAndWrittenWhenTheStoreAnswersAgain) {
  test::LogCapture log;
  save("old");
  for (const auto kind : {Kind::NoStorageAccess, Kind::Locked}) {
    store.fail_with(StoreError{kind, "the keyring is away"});
    cache.keep(place(), "renewed");
    EXPECT_EQ(load(), "renewed");
    cache.keep(place(), "renewed again");
    EXPECT_EQ(load(), "renewed again");
    const int tries = store.started();
    ASSERT_TRUE(eventually([&] { return store.started() >= tries + 2; }));  // offered again and again
    EXPECT_EQ(stored(), "old");
    EXPECT_TRUE(cache.store_behind());

    store.fail_with(std::nullopt);
    ASSERT_TRUE(eventually([&] { return !cache.store_behind(); }));
    EXPECT_EQ(stored(), "renewed again");
    EXPECT_EQ(load(), "renewed again");
    save("old");
  }
  const auto told = log.lines_with("the credential store did not take the session's latest change");
  EXPECT_EQ(told.size(), 2u);  // once per spell, not once per try
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("renewed"), std::string::npos) << line;
}

TEST_F(Tokens, SignOutWinsOverARenewalStillToBeWritten) {
  save("old");
  store.fail_with(StoreError{Kind::NoStorageAccess, "stopped"});
  cache.keep(place(), "renewed");
  EXPECT_EQ(failure_text(cache.clear(place())),
            "clear tokens: Couldn't access platform secure storage: stopped");
  EXPECT_EQ(load(), std::nullopt);  // signed out, although the deletion failed
  store.fail_with(std::nullopt);
  // The deletion is tried again: a signed-out session is not left in the keyring for the next run.
  ASSERT_TRUE(eventually([&] { return !cache.store_behind(); }));
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(load(), std::nullopt);
}

TEST_F(Tokens, ASignInAfterAPendingRenewalIsTheOneStored) {
  save("old");
  store.fail_with(StoreError{Kind::NoStorageAccess, "stopped"});
  cache.keep(place(), "renewed");
  store.fail_with(std::nullopt);
  save("signed in anew");
  ASSERT_TRUE(eventually([&] { return !cache.store_behind(); }));
  EXPECT_EQ(stored(), "signed in anew");
  EXPECT_EQ(load(), "signed in anew");
}

TEST_F(Tokens, ALoadFromTheCacheIsAnsweredWhileTheStoreHoldsASave) {
  EXPECT_EQ(load(), std::nullopt);
  store.close();
  auto saving = test::start_task(runtime, cache.save(place(), "new"));
  ASSERT_TRUE(eventually([&] { return store.started() == 2; }));  // the save waits in the store
  EXPECT_EQ(load(), std::nullopt);
  cache.keep(place(), "renewed");  // answered at once, written after the save ahead of it
  EXPECT_EQ(load(), "renewed");
  EXPECT_TRUE(still_waiting(saving));
  store.open();
  saving.get();
  ASSERT_TRUE(eventually([&] { return !cache.store_behind(); }));
  EXPECT_EQ(stored(), "renewed");  // the later change is the one the store keeps
  EXPECT_EQ(load(), "renewed");
}

TEST_F(Tokens, ARenewalDuringTheFirstReadIsNotUndoneByIt) {
  store.save(kService, "session-tokens", "old");
  store.close();
  auto reading = test::start_task(runtime, cache.load(place()));
  ASSERT_TRUE(eventually([&] { return store.started() == 2; }));
  cache.keep(place(), "renewed");
  store.open();
  EXPECT_EQ(reading.get(), "renewed");
  EXPECT_EQ(load(), "renewed");
  ASSERT_TRUE(eventually([&] { return !cache.store_behind(); }));
  EXPECT_EQ(stored(), "renewed");
}

TEST_F(Tokens, TwoFirstLoadsReadTheStoreOnce) {
  store.save(kService, "session-tokens", "t");
  store.close();
  auto first = test::start_task(runtime, cache.load(place()));
  auto second = test::start_task(runtime, cache.load(place()));
  ASSERT_TRUE(eventually([&] { return store.started() == 2; }));  // the save above, then one read
  EXPECT_TRUE(still_waiting(second));
  store.open();
  EXPECT_EQ(first.get(), "t");
  EXPECT_EQ(second.get(), "t");
  EXPECT_EQ(store.loads(), 1);
}

// A renewal that arrives while the store is still writing the one before: the later pair is the one the
// store ends with, or the next start would send the spent refresh token.
TEST_F(Tokens, ARenewalArrivingWhileThePreviousOneIsWrittenIsWrittenAfterIt) {
  save("signed in");
  store.close();
  cache.keep(place(), "renewed");
  ASSERT_TRUE(eventually([&] { return store.started() == 2; }));  // the sign-in, then "renewed" held
  cache.keep(place(), "renewed again");
  store.open();
  ASSERT_TRUE(eventually([&] { return !cache.store_behind(); }));
  EXPECT_EQ(stored(), "renewed again");
  TokenCache next_run;
  EXPECT_EQ(test::run_task(runtime, next_run.load(place())), "renewed again");
}

// Callers that wait while the store is read take that read's answer: four loads against a keyring that
// fails after its time limit wait one limit, not four.
TEST_F(Tokens, LoadsWaitingForTheSameReadShareItsAnswer) {
  const std::string failed =
      "load tokens: Couldn't access platform secure storage: the Secret Service did not answer within 5 s";
  store.close();
  std::vector<std::future<void>> loads;
  for (int i = 0; i < 4; ++i) {
    loads.push_back(test::start_task(runtime, loading(cache, place())));
  }
  ASSERT_TRUE(eventually([&] { return store.started() == 1; }));
  store.fail_with(StoreError{Kind::NoStorageAccess, "the Secret Service did not answer within 5 s"});
  store.open();
  for (auto& load : loads) {
    try {
      load.get();
      ADD_FAILURE() << "loaded";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.text(), failed);
      EXPECT_EQ(failure.kind(), FailureKind::KeyringUnreachable);
    }
  }
  EXPECT_EQ(store.loads(), 1);
  store.fail_with(std::nullopt);
  EXPECT_EQ(load(), std::nullopt);  // a later call reads again
  EXPECT_EQ(store.loads(), 2);
}

TEST(TokenSlot, StoreWorkOfAnEarlierChangeLeavesALaterOnePending) {
  TokenSlot slot;
  slot.use_unwritten("renewed");
  const auto first = slot.pending();
  ASSERT_TRUE(first);
  slot.use_unwritten("renewed again");
  slot.caught_up(first->version);
  ASSERT_TRUE(slot.pending());
  EXPECT_EQ(slot.pending()->text, "renewed again");
  slot.sign_out();
  slot.written(first->version, "late sign-in");  // arrived before the sign-out: the sign-out stands
  EXPECT_EQ(slot.known(), std::optional<TokenSlot::Text>(TokenSlot::Text()));
  slot.caught_up(slot.version());
  EXPECT_FALSE(slot.pending());
}

// A keyring that stays locked all day is not asked every 2 s: each wait doubles, up to a minute.
TEST(TokenWriteRetry, AStoreThatKeepsRefusingIsAskedAtEverLongerWaits) {
  using std::chrono::seconds;
  test::GatedCredentialStore store;
  TokenCache cache;  // the product's waits
  Runtime runtime{1, 1};
  test::FakeClock clock;  // after the runtime
  const Clock fake = clock.clock();
  store.fail_with(StoreError{Kind::Locked, "the keyring that holds the entry is locked"});
  cache.keep({runtime, store, kService, {}, fake}, "renewed");
  ASSERT_TRUE(eventually([&] { return store.started() == 1; }));  // offered at once
  int tries = 1;
  for (const int wait : {2, 4, 8, 16, 32, 60, 60, 60}) {
    clock.await_sleeping(1);
    clock.advance(seconds(wait) - std::chrono::milliseconds(1));
    EXPECT_EQ(clock.sleeping(), 1u) << "asked again before " << wait << " s";
    clock.advance(std::chrono::milliseconds(1));
    ++tries;
    ASSERT_TRUE(eventually([&] { return store.started() == tries; }))
        << "not asked again after " << wait << " s";
  }
  store.fail_with(std::nullopt);
  clock.await_sleeping(1);
  clock.advance(seconds(60));
  ASSERT_TRUE(eventually([&] { return !cache.store_behind(); }));
  EXPECT_EQ(store.entry(kService, "session-tokens"), "renewed");
}

// A sign-out the keyring has not taken when the program ends: the mark keeps it for the next run, which
// answers no session and deletes the entry once the keyring answers.
class MarkedSignOut : public Tokens {
 protected:
  test::TempDir dir;
  std::filesystem::path mark = dir.path() / "data" / std::string(kSignedOutMarkName);
  test::FakeClock clock;  // after the runtime; the deletion is tried again only when a test moves it on
  const Clock fake = clock.clock();
  TokenPlace marked() { return {runtime, store, kService, mark, fake}; }
  std::string mark_text() {
    std::ifstream in(mark);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(MarkedSignOut, ASignOutTheKeyringDidNotTakeHoldsAtTheNextStart) {
  test::run_task(runtime, cache.save(marked(), R"({"refreshToken":{"token":"secret-r"}})"));
  store.fail_with(StoreError{Kind::NoStorageAccess, "the Secret Service did not answer within 5 s"});
  const auto failure = test::failure_caught(runtime, cache.clear(marked()));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), FailureKind::KeyringUnreachable);
  ASSERT_TRUE(signed_out_marked(mark));
  EXPECT_EQ(mark_text().find("secret"), std::string::npos);

  // The next run, the keyring answering again and still holding the session.
  store.fail_with(std::nullopt);
  ASSERT_TRUE(stored());
  TokenCache next_run;
  EXPECT_EQ(test::run_task(runtime, next_run.load(marked())), std::nullopt);
  ASSERT_TRUE(eventually([&] { return !next_run.store_behind(); }));
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(signed_out_marked(mark)) << "the store has taken the sign-out";
  EXPECT_EQ(store.loads(), 0);

  // The first run's own offer, still waiting on the clock, finds the deletion done: no task of it is left
  // running when the test's clock and runtime go.
  clock.await_sleeping(1);
  clock.advance(std::chrono::seconds(60));
  EXPECT_TRUE(eventually([&] { return !cache.store_behind(); }));
}

TEST_F(MarkedSignOut, ASignInReplacesTheMarkAndATakenSignOutLeavesNone) {
  store.fail_with(StoreError{Kind::Locked, "the keyring that holds the entry is locked"});
  EXPECT_TRUE(failure_of(cache.clear(marked())));
  ASSERT_TRUE(signed_out_marked(mark));
  store.fail_with(std::nullopt);
  test::run_task(runtime, cache.save(marked(), "signed in"));
  EXPECT_FALSE(signed_out_marked(mark)) << "a sign-in replaces it";
  EXPECT_EQ(stored(), "signed in");
  TokenCache next_run;
  EXPECT_EQ(test::run_task(runtime, next_run.load(marked())), "signed in");

  test::run_task(runtime, next_run.clear(marked()));
  EXPECT_FALSE(signed_out_marked(mark)) << "taken at once: nothing left to keep";
  EXPECT_EQ(stored(), std::nullopt);
}

// Only the mark's own file is a sign-out. Anything else at its place (a folder that holds something could
// not be removed, and signed every start out again, deleting each new session) signs nobody out and is
// left as it was.
TEST_F(MarkedSignOut, WhatIsNotTheMarkSignsNobodyOutAndIsLeftAsItWas) {
  namespace fs = std::filesystem;
  test::LogCapture log;
  const std::pair<std::string, std::function<void()>> cases[] = {
      {"a folder holding a file",
       [&] {
         fs::create_directories(mark);
         std::ofstream(mark / "notes.txt") << "mine";
       }},
      {"an empty folder", [&] { fs::create_directories(mark); }},
      {"a file of other words", [&] { std::ofstream(mark) << "signed outside\n"; }},
      {"a file that starts with the mark's text and holds more",
       [&] { std::ofstream(mark) << "signed out\nof the office's shared drive on Monday\n"; }},
      {"the mark's text twice", [&] { std::ofstream(mark) << "signed out\nsigned out\n"; }},
      {"a link to the mark's text",
       [&] {
         std::ofstream(dir.path() / "elsewhere") << "signed out\n";
         fs::create_symlink(dir.path() / "elsewhere", mark);
       }},
  };
  std::size_t told = 0;
  for (const auto& [what, make] : cases) {
    fs::remove_all(mark);
    fs::create_directories(mark.parent_path());
    make();
    const auto before = fs::symlink_status(mark).type();
    const auto text = fs::is_regular_file(fs::symlink_status(mark)) ? mark_text() : "";
    store.save(kService, "session-tokens", "signed in");

    TokenCache next_run;
    EXPECT_EQ(test::run_task(runtime, next_run.load(marked())), "signed in") << what;
    EXPECT_FALSE(next_run.store_behind()) << what;
    EXPECT_EQ(stored(), "signed in") << what;
    // A sign-in, which ends a sign-out, removes nothing that is not the mark.
    test::run_task(runtime, next_run.save(marked(), "signed in again"));
    EXPECT_EQ(fs::symlink_status(mark).type(), before) << what;
    if (!text.empty()) EXPECT_EQ(mark_text(), text) << what;
    EXPECT_EQ(log.lines_with(mark.string() + " is not a sign-out mark").size(), ++told) << what;
  }
}

// A sign-out with a folder at the mark's place: the keyring still takes it, and the folder stays.
TEST_F(MarkedSignOut, ASignOutWhereAFolderHoldsTheMarksPlaceStillReachesTheKeyring) {
  std::filesystem::create_directories(mark / "kept");
  test::run_task(runtime, cache.save(marked(), "signed in"));
  test::run_task(runtime, cache.clear(marked()));
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_directory(mark / "kept"));
  TokenCache next_run;
  EXPECT_EQ(test::run_task(runtime, next_run.load(marked())), std::nullopt);
  EXPECT_EQ(store.loads(), 1) << "read from the keyring, not taken from the folder";
}

TEST_F(Tokens, AnEntryThatCannotBeMadeTouchesNeitherStoreNorCache) {
  const std::string text = "open keychain entry: Attribute service is invalid: cannot be empty";
  EXPECT_EQ(failure_text([&]() -> Task<void> { co_await cache.load(place("")); }()), text);
  EXPECT_EQ(failure_text(cache.save(place(""), "t")), text);
  EXPECT_EQ(failure_text(cache.clear(place(""))), text);
  EXPECT_THROW(cache.keep(place(""), "t"), Failure);
  EXPECT_EQ(store.started(), 0);
  store.save(kService, "session-tokens", "t");
  EXPECT_EQ(load(), "t");  // the cache was never marked loaded
}

TEST(StoreErrorText, EachKindReadsAsTheStoreDescribesIt) {
  const std::pair<StoreError, std::string> cases[] = {
      {{Kind::NoStorageAccess, "no bus"}, "Couldn't access platform secure storage: no bus"},
      {{Kind::Locked, "locked"}, "Couldn't access platform secure storage: locked"},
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

}  // namespace
}  // namespace durnavel::tokens
