#include "autoupdate/release_manifest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/failure.hpp"

namespace durnavel::autoupdate {
namespace {

std::string offer_of(const std::string& manifest) {
  try {
    const auto offer = newer_release(manifest, *parse_semantic_version("0.11.1"), "linux-x86_64");
    if (!offer) return "none";
    return offer->version.text + " " + offer->package.url + " " + std::to_string(offer->package.size) + " " +
           offer->package.signature;
  } catch (const Failure& failure) {
    return failure.what();
  }
}

std::string manifest(const std::string& version, const nlohmann::json& platforms) {
  return nlohmann::json{{"version", version}, {"notes", "n"}, {"platforms", platforms}}.dump();
}

TEST(ReleaseManifest, OffersOnlyANewerVersionWithThisPlatformsPackage) {
  const nlohmann::json linux = {
      {"linux-x86_64", {{"url", "https://h/p.tar.gz"}, {"size", 42}, {"signature", "sig"}}}};
  const struct {
    const char* name;
    std::string text;
    std::string outcome;
  } cases[] = {
      {"newer", manifest("0.11.2", linux), "0.11.2 https://h/p.tar.gz 42 sig"},
      {"equal", manifest("0.11.1", linux), "none"},
      {"older", manifest("0.10.9", linux), "none"},
      {"pre-release of the running version", manifest("0.11.1-rc.1", linux), "none"},
      {"older without this platform", manifest("0.11.0", nlohmann::json::object()), "none"},
      {"newer without this platform", manifest("0.12.0", {{"windows-x86_64", linux["linux-x86_64"]}}),
       "update feed: no package for linux-x86_64"},
      {"no size", manifest("0.12.0", {{"linux-x86_64", {{"url", "https://h/p"}, {"signature", "s"}}}}),
       "update feed: linux-x86_64.size missing"},
      {"negative size",
       manifest("0.12.0", {{"linux-x86_64", {{"url", "https://h/p"}, {"size", -1}, {"signature", "s"}}}}),
       "update feed: linux-x86_64.size has the wrong type"},
      {"url not a text",
       manifest("0.12.0", {{"linux-x86_64", {{"url", 1}, {"size", 1}, {"signature", "s"}}}}),
       "update feed: linux-x86_64.url has the wrong type"},
      {"loose version", manifest("v0.12.0", linux),
       "update feed: version \"v0.12.0\" is not a semantic version"},
      {"no version", nlohmann::json{{"platforms", linux}}.dump(), "update feed: version missing"},
      {"not JSON", "<html>", "update feed: not JSON"},
      {"an array", "[]", "update feed: not an object"},
  };
  for (const auto& c : cases) EXPECT_EQ(offer_of(c.text), c.outcome) << c.name;
}

}  // namespace
}  // namespace durnavel::autoupdate
