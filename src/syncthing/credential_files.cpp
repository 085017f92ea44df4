#include "syncthing/credential_files.hpp"

#include <crypt.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/failure.hpp"
#include "base/unicode_text.hpp"

namespace durnavel::syncthing {

std::string generate_api_key() {
  std::array<std::uint32_t, 40> values{};
  auto* bytes = reinterpret_cast<unsigned char*>(values.data());
  std::size_t filled = 0;
  while (filled < sizeof(values)) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof(values) - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Failure(fmt::format("generate api key: {}", std::strerror(errno)));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(values.size());
  for (const std::uint32_t value : values) key.push_back(kHex[value >> 28]);
  return key;
}

std::optional<std::string> api_key_from_file_text(std::string_view bytes) {
  auto cleaned = unicode::clean_file_text(bytes);
  if (!cleaned || cleaned->empty() || cleaned->size() > kMaxApiKeyLength) return std::nullopt;
  for (const char c : *cleaned) {
    if (c < '!' || c > '~') return std::nullopt;
  }
  return cleaned;
}

std::optional<std::uint16_t> port_from_file_text(std::string_view bytes) {
  const auto cleaned = unicode::clean_file_text(bytes);
  if (!cleaned) return std::nullopt;
  std::string_view digits = *cleaned;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

GuiCredentials load_gui_credentials(const std::filesystem::path& home) {
  const auto path = home / kGuiCredentialsFile;
  if (const auto text = read_file(path)) {
    const auto newline = text->find('\n');
    if (newline != std::string::npos) {
      GuiCredentials stored{text->substr(0, newline), text->substr(newline + 1)};
      if (api_key_from_file_text(stored.user) == stored.user &&
          api_key_from_file_text(stored.password) == stored.password) {
        return stored;
      }
    }
  }
  GuiCredentials fresh{"durnavel-" + generate_api_key().substr(0, 8), generate_api_key()};
  write_file(path, fresh.user + "\n" + fresh.password);
  return fresh;
}

std::string gui_password_hash(const std::string& password, const std::string& current) {
  crypt_data data{};
  // A hash of another cost is made again, once, so that later starts check it at the cost below.
  if (current.starts_with(fmt::format("$2b${:02}$", kPasswordHashCost))) {
    const char* again = ::crypt_r(password.c_str(), current.c_str(), &data);
    if (again && current == again) return current;
  }
  const char* salt =
      ::crypt_gensalt_rn("$2b$", kPasswordHashCost, nullptr, 0, data.setting, sizeof(data.setting));
  const char* hash = salt ? ::crypt_r(password.c_str(), salt, &data) : nullptr;
  if (!hash || hash[0] == '*') throw Failure(fmt::format("hash panel password: {}", std::strerror(errno)));
  return hash;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto fail = [&path] {
    throw Failure(fmt::format("write {}: {}", path.string(), std::strerror(errno)));
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail();
  // A file made earlier with wider rights becomes private too.
  ::fchmod(fd, 0600);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      errno = error;
      fail();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) fail();
}

}  // namespace durnavel::syncthing
