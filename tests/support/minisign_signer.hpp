#pragma once
// A minisign key pair made at test time, and signatures in the tool's file format, so that tests can
// sign packages and manifests. The real `minisign` tool signs a fixture too, so that a mistake of this
// signer's format cannot hide one of the verifier.
#include <array>
#include <span>
#include <string>

namespace durnavel::test {

class MinisignSigner {
 public:
  MinisignSigner();

  // The public-key file ("untrusted comment: …" and the key line).
  std::string public_key_file() const;
  // The same, base64-encoded whole: the form the configuration carries.
  std::string configured_public_key() const;

  // A .minisig file over `data`: prehashed ("ED") unless `legacy` (plain Ed25519 over the data, "Ed").
  std::string sign(std::span<const unsigned char> data,
                   const std::string& trusted_comment = "timestamp:1 file:pkg", bool legacy = false) const;

 private:
  std::array<unsigned char, 8> key_id_{};
  std::array<unsigned char, 32> public_key_{};
  std::array<unsigned char, 64> secret_key_{};
};

std::string base64(std::span<const unsigned char> bytes);

}  // namespace durnavel::test
