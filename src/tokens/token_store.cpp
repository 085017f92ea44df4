#include "tokens/token_store.hpp"

#include <fmt/format.h>

#include "base/failure.hpp"

namespace durnavel::tokens {

using shell::CredentialStore;
using ErrorKind = CredentialStore::ErrorKind;

std::string describe_store_error(const CredentialStore::StoreError& error) {
  switch (error.kind) {
    case ErrorKind::NoStorageAccess:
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

Failure store_failure(std::string_view prefix, const CredentialStore::StoreError& error) {
  return Failure(std::string(prefix) + describe_store_error(error));
}

}  // namespace

std::optional<std::string> TokenCache::load(CredentialStore& store, const std::string& service) {
  std::lock_guard lock(mutex_);
  if (loaded_) return cached_;
  open_entry(service);
  std::optional<std::string> value;
  try {
    value = store.load(service, std::string(kTokenUser));
  } catch (const CredentialStore::StoreError& error) {
    throw store_failure("load tokens: ", error);  // not cached: the next call reads the store again
  }
  loaded_ = true;
  cached_ = value;
  return value;
}

void TokenCache::save(CredentialStore& store, const std::string& service, const std::string& tokens) {
  open_entry(service);
  // The same limit on every platform, so that a text that fits here fits everywhere.
  if (utf16_length(tokens) > kMaxTokenUtf16Units) {
    throw store_failure("save tokens: ",
                        {ErrorKind::TooLong, "", "password encoded as UTF-16", kMaxTokenUtf16Units * 2});
  }
  try {
    store.save(service, std::string(kTokenUser), tokens);
  } catch (const CredentialStore::StoreError& error) {
    throw store_failure("save tokens: ", error);
  }
  std::lock_guard lock(mutex_);
  loaded_ = true;
  cached_ = tokens;
}

void TokenCache::clear(CredentialStore& store, const std::string& service) {
  open_entry(service);
  std::optional<CredentialStore::StoreError> failed;
  try {
    store.remove(service, std::string(kTokenUser));
  } catch (const CredentialStore::StoreError& error) {
    failed = error;
  }
  {
    // Emptied also when the deletion failed: the page signed out, so this run no longer hands the tokens out.
    std::lock_guard lock(mutex_);
    loaded_ = true;
    cached_.reset();
  }
  if (failed) throw store_failure("clear tokens: ", *failed);
}

TokenCache& process_token_cache() {
  static TokenCache cache;
  return cache;
}

}  // namespace durnavel::tokens
