#include "config/app_config.hpp"

#include <cstdlib>

namespace durnavel::config {

std::string AppConfig::content_security_policy() const {
  std::string policy =
      "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; "
      "connect-src 'self' ipc: " +
      ipc_origin;
  // The page's own script may run wherever the document's policy allows it; nothing inline does.
  if (!assets.script_hash.empty()) policy += "; script-src 'self' " + assets.script_hash;
  return policy;
}

const EmbeddedAsset* AppConfig::find_asset(std::string_view path) const {
  for (const auto& asset : assets.assets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

AppConfig build_context(AssetDescriptor assets) {
  AppConfig config;
  config.assets = std::move(assets);
#ifdef DURNAVEL_DEV_SERVER
  config.dev_url = "http://localhost:1420/";
#endif
  // Both are build settings: the feed's address, and the minisign public-key file (comment line and key
  // line) base64-encoded whole.
  config.updater.endpoints = {DURNAVEL_UPDATE_ENDPOINT};
  config.updater.pubkey = DURNAVEL_UPDATE_PUBKEY;
  config.version = DURNAVEL_VERSION;
#ifdef DURNAVEL_UPDATE_OVERRIDES
  // A test build can be pointed at a feed and a key made for one test run.
  if (const char* endpoint = std::getenv("DURNAVEL_TEST_UPDATE_ENDPOINT"))
    config.updater.endpoints = {endpoint};
  if (const char* pubkey = std::getenv("DURNAVEL_TEST_UPDATE_PUBKEY")) config.updater.pubkey = pubkey;
#endif
#ifdef DURNAVEL_NEXT_VERSION_FAULTS
  // The test build one version ahead may be kept sooner, so that its window tests need not wait the while.
  if (const char* keep = std::getenv("DURNAVEL_TEST_KEEP_AFTER"); keep && std::atoi(keep) > 0)
    config.updater.trial_keep_after = std::chrono::seconds(std::atoi(keep));
#endif
  return config;
}

}  // namespace durnavel::config
