#include "browse/engine_read.hpp"

#include <exception>

namespace durnavel::browse {

std::string encode_path(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '/' ||
                      byte == '_' || byte == '~';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
  return out;
}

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
