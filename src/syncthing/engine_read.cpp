#include "syncthing/engine_read.hpp"

#include <exception>

#include "base/percent_encode.hpp"

namespace durnavel::browse {

std::string encode_path(std::string_view text) { return percent_encode(text, "/"); }

const nlohmann::json* field(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

Task<std::optional<nlohmann::json>> read_or_nothing(const EngineGet& get, const std::string& path_and_query) {
  try {
    co_return co_await get(path_and_query);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace durnavel::browse
