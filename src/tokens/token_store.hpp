#pragma once
// The page's session tokens in the credential store, behind a process-wide cache so that the store is read
// at most once per run. The text is stored, returned and deleted whole, never parsed. The store's work runs
// on the runtime's blocking pool: a keyring that is slow, stopped or locked holds up only the calls that
// wait for it.
#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/async_mutex.hpp"
#include "base/clock.hpp"
#include "base/runtime.hpp"
#include "shell/facilities.hpp"
#include "tokens/token_slot.hpp"

namespace durnavel::tokens {

inline constexpr std::string_view kTokenUser = "session-tokens";
// The longest token text the store takes, in UTF-16 code units (2,560 bytes as UTF-16).
inline constexpr std::size_t kMaxTokenUtf16Units = 1280;

// The store's own description of a failure, as the page sees it inside "load tokens: {}" and the like.
std::string describe_store_error(const shell::CredentialStore::StoreError& error);

// Length of a UTF-8 text in UTF-16 code units.
std::size_t utf16_length(std::string_view utf8);

// How often a session the store did not take is offered to it again: first after `first`, then at twice
// the previous wait, at most `longest`.
struct WriteRetry {
  std::chrono::milliseconds first{std::chrono::seconds(2)};
  std::chrono::milliseconds longest{std::chrono::minutes(1)};
};

// Where the tokens live: the runtime that runs the store's work, the store and the service name; where a
// sign-out the store has not taken is marked (none: not kept across runs); the clock whose sleep spaces the
// store's tries. All of them outlive the cache's work.
struct TokenPlace {
  Runtime& runtime;
  shell::CredentialStore& store;
  std::string service;
  std::filesystem::path signed_out_mark{};
  const Clock& clock = Clock::real();
};

class TokenCache {
 public:
  explicit TokenCache(WriteRetry retry = {}) : retry_(retry) {}

  // The text, or none. Answered from the cache once the store was read or the text set; the first read
  // waits for any store work that arrived before it, and callers that wait for the same read share its
  // answer, its failure too. A sign-out marked by an earlier run answers none and deletes the entry behind.
  // Failure: "open keychain entry: {}", "load tokens: {}" (a failed read is not cached), with
  // FailureKind::KeyringLocked or KeyringUnreachable where the store says so.
  Task<std::optional<std::string>> load(TokenPlace place);
  // Writes a new session (a sign-in); the cache changes only after a good write, which also ends a marked
  // sign-out. Failure: "open keychain entry: {}", "save tokens: {}" with FailureKind::KeyringLocked when
  // the keyring is locked, KeyringUnreachable when it does not answer.
  Task<void> save(TokenPlace place, std::string tokens);
  // A renewed pair, which replaces the one in use at once: it is answered from now on and written behind,
  // offered to the store again until it takes it. Throws only for a text the store can never take
  // ("open keychain entry: {}", "save tokens: {}" for a text that is too long).
  void keep(TokenPlace place, std::string tokens);
  // Signs out: no tokens from now on, also when the deletion fails ("open keychain entry: {}", "clear
  // tokens: {}", with the kinds of save); a deletion that failed is tried again until the store takes it,
  // and the sign-out is marked on disk before the store is asked, so that it holds across runs until then.
  Task<void> clear(TokenPlace place);

  // True while the cache holds a change that the store has not taken yet.
  bool store_behind();

 private:
  // One attempt to bring the store to the cache's state: the store's failure, or none once it holds it.
  Task<std::optional<shell::CredentialStore::StoreError>> write_pending(TokenPlace& place);
  // Offers the pending state to the store until it takes it, after `wait` and then ever longer waits.
  Task<void> write_behind(TokenPlace place, std::chrono::milliseconds wait);
  void start_writing_behind(const TokenPlace& place, std::chrono::milliseconds wait);

  const WriteRetry retry_;
  std::mutex mutex_;  // guards the fields below; held only while they are read or changed
  TokenSlot slot_;
  bool writing_behind_ = false;
  // Reads of the store that have ended, and how the last one failed: a caller that waited while a read
  // ran takes its answer instead of reading again.
  std::uint64_t reads_ended_ = 0;
  std::exception_ptr last_read_failure_;
  // Store work runs one at a time, in the order it arrived, so that the store ends as the last change left
  // it; the first read holds it across the read.
  AsyncMutex store_turn_;
};

// The one cache of the process, behind the page's token commands.
TokenCache& process_token_cache();

}  // namespace durnavel::tokens
