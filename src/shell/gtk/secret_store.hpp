#pragma once
// The credential store on the Secret Service (GNOME Keyring, KWallet, KeePassXC) through libsecret: one
// item per (service, user), found by those two attributes. A store that does not answer within the time
// limit fails as unreachable instead of blocking its caller.
#include <chrono>
#include <mutex>

#include "shell/facilities.hpp"

typedef struct _GMainContext GMainContext;

namespace durnavel::gtk {

class SecretStore : public shell::CredentialStore {
 public:
  explicit SecretStore(std::chrono::milliseconds time_limit = std::chrono::seconds(5));
  ~SecretStore() override;
  SecretStore(const SecretStore&) = delete;
  SecretStore& operator=(const SecretStore&) = delete;

  std::optional<std::string> load(const std::string& service, const std::string& user) override;
  void save(const std::string& service, const std::string& user, const std::string& secret) override;
  bool remove(const std::string& service, const std::string& user) override;

 private:
  std::optional<std::string> load_once(const std::string& service, const std::string& user);
  void save_once(const std::string& service, const std::string& user, const std::string& secret);
  bool remove_once(const std::string& service, const std::string& user);

  const std::chrono::milliseconds time_limit_;
  std::mutex mutex_;  // one operation at a time on the store's own main context
  GMainContext* context_;
};

}  // namespace durnavel::gtk
