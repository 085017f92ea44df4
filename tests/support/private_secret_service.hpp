#pragma once
// A private D-Bus session bus with GNOME Keyring's Secret Service on it, for tests of the real credential
// store: nothing is shared with other tests or with the user's own keyring. It points this process at the
// bus (DBUS_SESSION_BUS_ADDRESS), so make it before anything connects to the session bus.
#include <sys/types.h>

#include <string>

#include "support/temp_dir.hpp"

namespace durnavel::test {

class PrivateSecretService {
 public:
  PrivateSecretService();  // the bus only; start_keyring() adds the Secret Service
  ~PrivateSecretService();
  PrivateSecretService(const PrivateSecretService&) = delete;
  PrivateSecretService& operator=(const PrivateSecretService&) = delete;

  // Starts gnome-keyring-daemon with its login keyring unlocked (empty password) and returns once it owns
  // org.freedesktop.secrets. The keyring's files stay between restarts.
  void start_keyring();
  void stop_keyring();
  // A keyring that stops answering (SIGSTOP) and comes back (SIGCONT).
  void pause_keyring();
  void resume_keyring();

  const std::string& address() const { return address_; }

 private:
  bool secrets_owned() const;

  TempDir dir_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  std::string address_;
};

}  // namespace durnavel::test
