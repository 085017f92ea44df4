#include "tokens/token_store.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "tokens/signed_out_mark.hpp"

namespace durnavel::tokens {

using shell::CredentialStore;
using ErrorKind = CredentialStore::ErrorKind;
using StoreError = CredentialStore::StoreError;

std::string describe_store_error(const StoreError& error) {
  switch (error.kind) {
    case ErrorKind::NoStorageAccess:
    case ErrorKind::Locked:
      return "Couldn't access platform secure storage: " + error.detail;
    case ErrorKind::PlatformFailure:
      return "Platform secure storage failure: " + error.detail;
    case ErrorKind::TooLong:
      return fmt::format("Attribute '{}' is longer than platform limit of {} chars", error.attribute,
                         error.count);
    case ErrorKind::BadEncoding:
      return "Data is not UTF-8 encoded";
    case ErrorKind::Invalid:
      return fmt::format("Attribute {} is invalid: {}", error.attribute, error.detail);
    case ErrorKind::Ambiguous:
      return fmt::format("Entry is matched by {} credentials: {}", error.count, error.detail);
  }
  return "Platform secure storage failure: " + error.detail;
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (const unsigned char byte : utf8) {
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    units += byte >= 0xF0 ? 2 : 1;        // four-byte sequences lie outside the BMP: a surrogate pair
  }
  return units;
}

namespace {

// Making the entry: the store finds it by its service and user, so neither may be empty.
void open_entry(const std::string& service) {
  if (service.empty()) {
    throw Failure("open keychain entry: " +
                  describe_store_error({ErrorKind::Invalid, "cannot be empty", "service", 0}));
  }
}

// The same limit on every platform, so that a text that fits here fits everywhere.
void check_length(const std::string& tokens) {
  if (utf16_length(tokens) > kMaxTokenUtf16Units) {
    throw Failure("save tokens: " +
                  describe_store_error(
                      {ErrorKind::TooLong, "", "password encoded as UTF-16", kMaxTokenUtf16Units * 2}));
  }
}

FailureKind failure_kind(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Locked:
      return FailureKind::KeyringLocked;
    case ErrorKind::NoStorageAccess:
      return FailureKind::KeyringUnreachable;
    default:
      return FailureKind::Other;
  }
}

Failure store_failure(std::string_view prefix, const StoreError& error) {
  return Failure(std::string(prefix) + describe_store_error(error), failure_kind(error.kind));
}

}  // namespace

Task<std::optional<std::string>> TokenCache::load(TokenPlace place) {
  std::uint64_t reads_seen;
  {
    std::lock_guard lock(mutex_);
    if (auto known = slot_.known()) co_return *known;
    reads_seen = reads_ended_;
  }
  open_entry(place.service);
  auto turn = co_await store_turn_.lock();
  TokenSlot::Version started;
  bool marked = false;
  {
    std::lock_guard lock(mutex_);
    if (auto known = slot_.known()) co_return *known;  // another call filled it while this one waited
    // A read ran while this call waited: its failure is this call's answer too.
    if (reads_ended_ != reads_seen && last_read_failure_) std::rethrow_exception(last_read_failure_);
    started = slot_.version();
    marked = signed_out_marked(place.signed_out_mark);
    if (marked) slot_.sign_out();
  }
  if (marked) {
    // An earlier run signed out and quit before the store deleted the session.
    start_writing_behind(place, std::chrono::milliseconds(0));
    co_return std::nullopt;
  }
  std::optional<std::string> value;
  std::exception_ptr failed;
  try {
    value = co_await place.runtime.run_blocking(
        [&] { return place.store.load(place.service, std::string(kTokenUser)); });
  } catch (const StoreError& error) {
    failed = std::make_exception_ptr(store_failure("load tokens: ", error));
  }
  std::lock_guard lock(mutex_);
  ++reads_ended_;
  last_read_failure_ = failed;
  if (failed) std::rethrow_exception(failed);  // not cached: the next call reads the store again
  slot_.read(started, std::move(value));
  co_return *slot_.known();  // what was read, or what the page set meanwhile
}

Task<void> TokenCache::save(TokenPlace place, std::string tokens) {
  open_entry(place.service);
  check_length(tokens);
  TokenSlot::Version arrived;
  {
    std::lock_guard lock(mutex_);
    arrived = slot_.version();
  }
  auto turn = co_await store_turn_.lock();
  try {
    co_await place.runtime.run_blocking(
        [&] { place.store.save(place.service, std::string(kTokenUser), tokens); });
  } catch (const StoreError& error) {
    throw store_failure("save tokens: ", error);
  }
  std::lock_guard lock(mutex_);
  slot_.written(arrived, std::move(tokens));
  if (!slot_.pending()) remove_signed_out_mark(place.signed_out_mark);  // signed in anew
}

void TokenCache::keep(TokenPlace place, std::string tokens) {
  open_entry(place.service);
  check_length(tokens);
  {
    std::lock_guard lock(mutex_);
    slot_.use_unwritten(std::move(tokens));
  }
  start_writing_behind(place, std::chrono::milliseconds(0));
}

Task<void> TokenCache::clear(TokenPlace place) {
  open_entry(place.service);
  {
    // Emptied whatever the deletion gives: the page signed out, so this run no longer hands the tokens out.
    std::lock_guard lock(mutex_);
    slot_.sign_out();
  }
  try {
    write_signed_out_mark(place.signed_out_mark);
  } catch (const Failure& failure) {
    // The store is still asked; only a quit before it answers would undo the sign-out.
    log::warn(log::target::window, "the sign-out is not kept across runs: {}", failure.text());
  }
  const auto failed = co_await write_pending(place);
  if (!failed) co_return;
  start_writing_behind(place, retry_.first);
  throw store_failure("clear tokens: ", *failed);
}

bool TokenCache::store_behind() {
  std::lock_guard lock(mutex_);
  return slot_.pending().has_value();
}

Task<std::optional<StoreError>> TokenCache::write_pending(TokenPlace& place) {
  auto turn = co_await store_turn_.lock();
  std::optional<TokenSlot::Pending> pending;
  {
    std::lock_guard lock(mutex_);
    pending = slot_.pending();
  }
  if (!pending) co_return std::nullopt;
  try {
    co_await place.runtime.run_blocking([&] {
      if (pending->text) {
        place.store.save(place.service, std::string(kTokenUser), *pending->text);
      } else {
        place.store.remove(place.service, std::string(kTokenUser));
      }
    });
  } catch (const StoreError& error) {
    co_return error;
  }
  std::lock_guard lock(mutex_);
  slot_.caught_up(pending->version);
  if (!slot_.pending()) remove_signed_out_mark(place.signed_out_mark);  // the store holds what this run does
  co_return std::nullopt;
}

void TokenCache::start_writing_behind(const TokenPlace& place, std::chrono::milliseconds wait) {
  {
    std::lock_guard lock(mutex_);
    if (writing_behind_) return;
    writing_behind_ = true;
  }
  place.runtime.spawn(write_behind(place, wait), log::target::window);
}

Task<void> TokenCache::write_behind(TokenPlace place, std::chrono::milliseconds wait) {
  bool told = false;
  for (;;) {
    if (wait.count() > 0) co_await place.clock.sleep(wait);
    const auto failed = co_await write_pending(place);
    if (failed) {
      if (!told) {
        // Said once per spell; the tokens themselves are never logged.
        log::warn(log::target::window,
                  "the credential store did not take the session's latest change; this run keeps it and "
                  "offers it again: {}",
                  describe_store_error(*failed));
        told = true;
      }
      wait = std::clamp(wait * 2, retry_.first, retry_.longest);
      continue;
    }
    std::lock_guard lock(mutex_);
    if (!slot_.pending()) {
      writing_behind_ = false;
      if (told) log::info(log::target::window, "the credential store holds the session tokens again");
      co_return;
    }
    wait = std::chrono::milliseconds(0);  // a newer change came while this one was written
  }
}

TokenCache& process_token_cache() {
  static TokenCache cache;
  return cache;
}

}  // namespace durnavel::tokens
