#pragma once
// Serves the embedded page from the application's own URI scheme, with the content security policy as a
// response header.
#include <string>

#include "config/app_config.hpp"

namespace durnavel::shell {

// The decompressed bytes of an embedded asset.
std::string decompress_asset(const config::EmbeddedAsset& asset);

}  // namespace durnavel::shell
