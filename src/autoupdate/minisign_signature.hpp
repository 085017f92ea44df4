#pragma once
// Verification of minisign signatures with libsodium. Only the prehashed form is accepted: the package's
// BLAKE2b-512 digest signed with Ed25519 (algorithm "ED"); the signature's key id must be the key's, and the
// global signature over the signature and its trusted comment must hold. The untrusted comment is free text.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace durnavel::autoupdate {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// The key as the configuration carries it: base64 of a minisign public-key file (comment line and key
// line). Throws Failure "update public key: {}" when it is missing or malformed.
MinisignPublicKey decode_configured_public_key(std::string_view base64_key_file);

// The text of a minisign public-key file, or its key line alone. Throws Failure as above.
MinisignPublicKey parse_public_key_file(std::string_view text);

// Checks `signature_file` (the text of a .minisig file) over `data`. Answers the trusted comment; throws
// Failure "signature: {}" with the reason otherwise.
std::string verify_minisign(const MinisignPublicKey& key, std::span<const unsigned char> data,
                            std::string_view signature_file);

}  // namespace durnavel::autoupdate
