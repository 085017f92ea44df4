#include "autoupdate/release_manifest.hpp"

#include <nlohmann/json.hpp>

#include "base/failure.hpp"

namespace durnavel::autoupdate {

namespace {

[[noreturn]] void malformed(const std::string& reason) { throw Failure("update feed: " + reason); }

const nlohmann::json& field(const nlohmann::json& object, const char* key, nlohmann::json::value_t type,
                            const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end()) malformed(where + key + " missing");
  const bool unsigned_wanted = type == nlohmann::json::value_t::number_unsigned;
  if (unsigned_wanted ? !found->is_number_unsigned() : found->type() != type)
    malformed(where + key + " has the wrong type");
  return *found;
}

}  // namespace

std::string_view this_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

std::optional<ReleaseOffer> newer_release(std::string_view manifest_text, const SemanticVersion& current,
                                          std::string_view platform) {
  const auto manifest = nlohmann::json::parse(manifest_text, nullptr, false);
  if (manifest.is_discarded()) malformed("not JSON");
  if (!manifest.is_object()) malformed("not an object");

  using Type = nlohmann::json::value_t;
  const auto& version_text = field(manifest, "version", Type::string, "");
  auto version = parse_semantic_version(version_text.get<std::string>());
  if (!version) malformed("version " + version_text.dump() + " is not a semantic version");
  if (compare_versions(*version, current) <= 0) return std::nullopt;
  // A release build takes releases only; a pre-release build takes the next pre-releases too.
  if (!version->pre_release.empty() && current.pre_release.empty()) return std::nullopt;

  const auto& platforms = field(manifest, "platforms", Type::object, "");
  const auto entry = platforms.find(std::string(platform));
  if (entry == platforms.end()) malformed("no package for " + std::string(platform));
  if (!entry->is_object()) malformed(std::string(platform) + " is not an object");
  const std::string where = std::string(platform) + ".";
  ReleaseOffer offer{std::move(*version), {}};
  offer.package.url = field(*entry, "url", Type::string, where).get<std::string>();
  offer.package.size = field(*entry, "size", Type::number_unsigned, where).get<std::uint64_t>();
  offer.package.signature = field(*entry, "signature", Type::string, where).get<std::string>();
  if (offer.package.url.empty()) malformed(where + "url is empty");
  return offer;
}

}  // namespace durnavel::autoupdate
