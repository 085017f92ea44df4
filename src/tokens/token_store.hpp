#pragma once
// The page's session tokens in the credential store, behind a process-wide cache so that the store is read
// at most once per run. The text is stored, returned and deleted whole, never parsed.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/facilities.hpp"

namespace durnavel::tokens {

inline constexpr std::string_view kTokenUser = "session-tokens";
// The longest token text the store takes, in UTF-16 code units (2,560 bytes as UTF-16).
inline constexpr std::size_t kMaxTokenUtf16Units = 1280;

// The store's own description of a failure, as the page sees it inside "load tokens: {}" and the like.
std::string describe_store_error(const shell::CredentialStore::StoreError& error);

// Length of a UTF-8 text in UTF-16 code units.
std::size_t utf16_length(std::string_view utf8);

class TokenCache {
 public:
  // The stored text, or none. Failure: "open keychain entry: {}", "load tokens: {}".
  std::optional<std::string> load(shell::CredentialStore& store, const std::string& service);
  // Failure: "open keychain entry: {}", "save tokens: {}"; the cache changes only after a good write.
  void save(shell::CredentialStore& store, const std::string& service, const std::string& tokens);
  // Failure: "open keychain entry: {}", "clear tokens: {}"; the cache is emptied once the deletion was tried.
  void clear(shell::CredentialStore& store, const std::string& service);

 private:
  std::mutex mutex_;  // held across the store read of `load`, so two loads never both read the store
  bool loaded_ = false;
  std::optional<std::string> cached_;
};

// The one cache of the process, behind the page's token commands.
TokenCache& process_token_cache();

}  // namespace durnavel::tokens
