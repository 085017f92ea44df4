#include "autoupdate/minisign_signature.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "base/failure.hpp"
#include "support/minisign_signer.hpp"

namespace durnavel::autoupdate {
namespace {

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(DURNAVEL_SOURCE_DIR) + "/tests/autoupdate/fixtures/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "verified";
}

// Replaces line `index` of a .minisig text.
std::string with_line(const std::string& signature, std::size_t index, const std::string& line) {
  std::istringstream in(signature);
  std::string out, current;
  for (std::size_t i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

TEST(MinisignSignature, AcceptsOnlyAnIntactPrehashedSignatureByTheKey) {
  const test::MinisignSigner signer, other;
  const std::string package = "package bytes \x01\x02\x03";
  const auto key = decode_configured_public_key(signer.configured_public_key());
  const auto good = signer.sign(bytes_of(package), "timestamp:1700000000 file:pkg.tar.gz");
  std::string changed_byte = package;
  changed_byte[3] ^= 1;

  const struct {
    const char* name;
    std::string data;
    std::string signature;
    std::string outcome;
  } cases[] = {
      {"good", package, good, "verified"},
      {"a changed byte", changed_byte, good, "signature: does not match the package"},
      {"an edited trusted comment", package,
       with_line(good, 2, "trusted comment: timestamp:1700000001 file:pkg.tar.gz"),
       "signature: trusted comment does not match"},
      {"an edited untrusted comment", package, with_line(good, 0, "untrusted comment: anything at all"),
       "verified"},
      {"another key", package, other.sign(bytes_of(package)), "signature: made with another key"},
      {"the legacy form", package, signer.sign(bytes_of(package), "t", true),
       "signature: legacy signatures are not accepted"},
      {"CRLF line ends", package,
       [&] {
         std::string crlf;
         for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       "verified"},
      {"three lines", package, good.substr(0, good.rfind('\n', good.size() - 2) + 1), "signature: malformed"},
      {"no untrusted comment", package, with_line(good, 0, "comment: x"), "signature: malformed"},
      {"bad base64", package, with_line(good, 1, "RUR!!!"), "signature: malformed"},
      {"short signature line", package, with_line(good, 1, "RURhYmNk"), "signature: malformed"},
      {"empty", package, "", "signature: malformed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { verify_minisign(key, bytes_of(c.data), c.signature); }), c.outcome) << c.name;
  }
  EXPECT_EQ(verify_minisign(key, bytes_of(package), good), "timestamp:1700000000 file:pkg.tar.gz");
}

TEST(MinisignSignature, VerifiesWhatTheMinisignToolSigned) {
  const auto key = parse_public_key_file(read_fixture("tool.pub"));
  const auto package = read_fixture("package.bin");
  EXPECT_EQ(verify_minisign(key, bytes_of(package), read_fixture("package.bin.minisig")),
            "fixture signed by the minisign tool");
  EXPECT_EQ(
      failure_of([&] { verify_minisign(key, bytes_of(package + "x"), read_fixture("package.bin.minisig")); }),
      "signature: does not match the package");
  EXPECT_EQ(failure_of(
                [&] { verify_minisign(key, bytes_of(package), read_fixture("package.bin.legacy.minisig")); }),
            "signature: legacy signatures are not accepted");
  // The configuration's form of the same key: the key file, base64-encoded whole.
  const auto file = read_fixture("tool.pub");
  const auto configured = decode_configured_public_key(test::base64(bytes_of(file)));
  EXPECT_EQ(configured.key_id, key.key_id);
  EXPECT_EQ(configured.key, key.key);
}

TEST(MinisignSignature, AMissingOrMalformedKeyNeverVerifies) {
  const test::MinisignSigner signer;
  const auto file = signer.public_key_file();
  const auto key_line = file.substr(file.find('\n') + 1);
  const struct {
    const char* name;
    std::string configured;
    std::string outcome;
  } cases[] = {
      {"missing", "", "update public key: missing"},
      {"not base64", "not base64!", "update public key: malformed"},
      {"only a comment", test::base64(bytes_of(std::string("untrusted comment: x\n"))),
       "update public key: missing"},
      {"truncated key", test::base64(bytes_of(file.substr(0, file.size() - 6) + "\n")),
       "update public key: malformed"},
      {"not an Ed25519 key",
       test::base64(bytes_of("untrusted comment: x\n" + test::base64(bytes_of(std::string(42, 'A'))))),
       "update public key: not an Ed25519 key"},
      {"the key line alone", test::base64(bytes_of(key_line)), "verified"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { decode_configured_public_key(c.configured); }), c.outcome) << c.name;
  }
}

}  // namespace
}  // namespace durnavel::autoupdate
