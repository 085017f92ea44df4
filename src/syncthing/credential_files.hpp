#pragma once
// The engine's credentials on disk: the API key (`.apikey`) and the GUI port (`.gui-port`) in the engine's
// home, both plain text without a line end, both private to the user.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace durnavel::syncthing {

inline constexpr std::string_view kApiKeyFile = ".apikey";
inline constexpr std::string_view kGuiPortFile = ".gui-port";
// The engine panel's user name and password, one a line; nobody types them: the application's own panel
// window sends them.
inline constexpr std::string_view kGuiCredentialsFile = ".gui-credentials";

struct GuiCredentials {
  std::string user;
  std::string password;
};

// A new key: 40 lowercase hexadecimal digits, each the top four bits of a fresh 32-bit value from the
// operating system's cryptographically secure generator (160 random bits).
std::string generate_api_key();

// The longest key taken from `.apikey`; a longer text counts as no key.
inline constexpr std::size_t kMaxApiKeyLength = 128;

// The key held in the bytes of `.apikey` (leading byte-order marks skipped, white space trimmed), or
// nullopt when the bytes are not UTF-8, hold nothing else, or hold what cannot go into a request header
// unchanged: anything but visible ASCII, or more than kMaxApiKeyLength characters.
std::optional<std::string> api_key_from_file_text(std::string_view bytes);

// The port held in the bytes of `.gui-port`: after the same cleaning, an optional "+" and ASCII digits
// worth 0 to 65535; nullopt otherwise.
std::optional<std::uint16_t> port_from_file_text(std::string_view bytes);

// The panel's credentials from `.gui-credentials` in `home`, or new random ones written there (0600) when
// the file is missing or malformed. Throws Failure "write {}: {}".
GuiCredentials load_gui_credentials(const std::filesystem::path& home);

// The bcrypt cost of the panel's password hash. The password is 40 random hex digits (160 bits), out of
// reach of any guessing whatever the cost, so the least cost serves: a higher one only adds tens of
// milliseconds to every start of the engine, where the hash is made or checked.
inline constexpr unsigned long kPasswordHashCost = 4;

// A bcrypt hash of `password` at kPasswordHashCost: `current` itself when it already is one of it at that
// cost, else a new one. Throws Failure when no hash can be made.
std::string gui_password_hash(const std::string& password, const std::string& current);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Creates or truncates `path` (mode 0600) and writes all of `bytes`. Throws Failure "write {}: {}".
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace durnavel::syncthing
