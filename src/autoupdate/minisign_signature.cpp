#include "autoupdate/minisign_signature.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include "base/failure.hpp"

namespace durnavel::autoupdate {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

void ensure_sodium() {
  static const int ready = sodium_init();
  if (ready < 0) throw Failure("signature: the crypto library cannot start");
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  std::vector<unsigned char> bytes(text.size());
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

// Lines without their line ends (LF or CRLF); a final line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

[[noreturn]] void bad_key(std::string_view reason) {
  throw Failure("update public key: " + std::string(reason));
}
[[noreturn]] void bad_signature(std::string_view reason) {
  throw Failure("signature: " + std::string(reason));
}

}  // namespace

MinisignPublicKey parse_public_key_file(std::string_view text) {
  ensure_sodium();
  auto lines = lines_of(text);
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  if (lines.empty() || lines.front().empty()) bad_key("missing");
  if (lines.size() > 1) bad_key("malformed");
  const auto bytes = base64_decode(lines.front());
  if (!bytes || bytes->size() != 2 + 8 + 32) bad_key("malformed");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') bad_key("not an Ed25519 key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

MinisignPublicKey decode_configured_public_key(std::string_view base64_key_file) {
  ensure_sodium();
  if (base64_key_file.empty()) bad_key("missing");
  const auto file = base64_decode(base64_key_file);
  if (!file) bad_key("malformed");
  return parse_public_key_file(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

std::string verify_minisign(const MinisignPublicKey& key, std::span<const unsigned char> data,
                            std::string_view signature_file) {
  ensure_sodium();
  const auto lines = lines_of(signature_file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    bad_signature("malformed");
  const auto signature = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  if (!signature || signature->size() != 2 + 8 + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES)
    bad_signature("malformed");
  const unsigned char* algorithm = signature->data();
  if (algorithm[0] == 'E' && algorithm[1] == 'd') bad_signature("legacy signatures are not accepted");
  if (algorithm[0] != 'E' || algorithm[1] != 'D') bad_signature("unknown algorithm");
  if (std::memcmp(signature->data() + 2, key.key_id.data(), 8) != 0) bad_signature("made with another key");
  const unsigned char* sig = signature->data() + 10;

  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
  if (crypto_sign_verify_detached(sig, digest, sizeof digest, key.key.data()) != 0)
    bad_signature("does not match the package");

  const std::string_view trusted = lines[2].substr(kTrusted.size());
  std::vector<unsigned char> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    bad_signature("trusted comment does not match");
  return std::string(trusted);
}

}  // namespace durnavel::autoupdate
