#pragma once
// The desktop facilities that the application uses besides the window: each is an interface with a real
// implementation in shell/gtk and a fake in shell/fake.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace durnavel::shell {

// Secret Service entry keyed by (service, user). Every operation throws StoreError when the store fails.
class CredentialStore {
 public:
  enum class ErrorKind {
    NoStorageAccess,  // the store could not be reached: no Secret Service, or it did not answer
    Locked,           // the keyring that holds (or would hold) the entry is locked; unlocking asks the user
    PlatformFailure,  // the store answered with an error
    TooLong,          // a value is longer than the store takes
    BadEncoding,      // the stored secret is not UTF-8 text
    Invalid,          // an attribute of the entry is invalid
    Ambiguous,        // more than one item matches the entry
  };
  struct StoreError {
    ErrorKind kind;
    std::string detail{};     // the system's error text; for Invalid why; for Ambiguous the matching items
    std::string attribute{};  // TooLong, Invalid: which attribute
    std::size_t count = 0;    // TooLong: the limit; Ambiguous: how many items match
  };

  virtual ~CredentialStore() = default;
  // The secret, or nullopt when there is no entry.
  virtual std::optional<std::string> load(const std::string& service, const std::string& user) = 0;
  // Creates the entry or replaces its secret.
  virtual void save(const std::string& service, const std::string& user, const std::string& secret) = 0;
  // True when an entry was deleted, false when there was none.
  virtual bool remove(const std::string& service, const std::string& user) = 0;
};

// Start at logon, with the fixed argument "--minimized".
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual void enable() = 0;   // throws Failure
  virtual void disable() = 0;  // throws Failure
  virtual bool is_enabled() = 0;
};

// One item for the trash: the entry `name` of the directory held open by the descriptor `directory`, so
// that the item trashed is the one that was checked whatever happens to its path meanwhile, and its path
// for the trash's record of where it came from and for messages.
struct TrashItem {
  int directory = -1;
  std::string name;
  std::filesystem::path path;
};

// The system's opener, file manager and trash. Every operation throws Failure with the system's text.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual void open(const std::string& path_or_uri) = 0;
  virtual void reveal(const std::filesystem::path& item) = 0;
  virtual void trash(const std::vector<TrashItem>& items) = 0;
};

// Where the application keeps its files.
struct Paths {
  std::filesystem::path app_data_dir;  // $XDG_DATA_HOME/com.durnavel.sync
  std::filesystem::path log_dir;       // $XDG_STATE_HOME/com.durnavel.sync/logs, apart from the data
};

}  // namespace durnavel::shell
