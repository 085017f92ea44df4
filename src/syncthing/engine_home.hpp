#pragma once
// Readies the engine's home before a start: a fresh home gets its keys and configuration from the engine's
// own `generate` (no default folder), and every start finds the configuration locked down (the options of
// engine_lockdown.hpp, our API key as its only key, the panel's credentials). The engine must not be
// running. Blocking.
#include <filesystem>
#include <string>

namespace durnavel::syncthing {

inline constexpr std::string_view kConfigFile = "config.xml";

// Throws Failure "generate syncthing configuration: {}", "engine configuration: {}" or "write {}: {}".
void prepare_engine_home(const std::filesystem::path& home, const std::filesystem::path& program,
                         const std::string& api_key);

}  // namespace durnavel::syncthing
