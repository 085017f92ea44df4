#include "support/minisign_signer.hpp"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace durnavel::test {

std::string base64(std::span<const unsigned char> bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

MinisignSigner::MinisignSigner() {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(key_id_.data(), key_id_.size());
}

std::string MinisignSigner::public_key_file() const {
  std::vector<unsigned char> line = {'E', 'd'};
  line.insert(line.end(), key_id_.begin(), key_id_.end());
  line.insert(line.end(), public_key_.begin(), public_key_.end());
  return "untrusted comment: minisign public key\n" + base64(line) + "\n";
}

std::string MinisignSigner::configured_public_key() const {
  const auto file = public_key_file();
  return base64(std::span(reinterpret_cast<const unsigned char*>(file.data()), file.size()));
}

std::string MinisignSigner::sign(std::span<const unsigned char> data, const std::string& trusted_comment,
                                 bool legacy) const {
  std::array<unsigned char, 64> signature{};
  if (legacy) {
    crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), secret_key_.data());
  } else {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    crypto_sign_detached(signature.data(), nullptr, digest, sizeof digest, secret_key_.data());
  }
  std::vector<unsigned char> line = {'E', static_cast<unsigned char>(legacy ? 'd' : 'D')};
  line.insert(line.end(), key_id_.begin(), key_id_.end());
  line.insert(line.end(), signature.begin(), signature.end());

  std::vector<unsigned char> global_input(signature.begin(), signature.end());
  global_input.insert(global_input.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<unsigned char, 64> global{};
  crypto_sign_detached(global.data(), nullptr, global_input.data(), global_input.size(), secret_key_.data());
  return "untrusted comment: signature from minisign secret key\n" + base64(line) +
         "\ntrusted comment: " + trusted_comment + "\n" + base64(global) + "\n";
}

}  // namespace durnavel::test
