#pragma once
#include "config/app_config.hpp"

namespace durnavel::config {

// The page's files as built into the program (generated at build time).
AssetDescriptor embedded_assets();

}  // namespace durnavel::config
