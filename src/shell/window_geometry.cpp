#include "shell/window_geometry.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/atomic_file.hpp"

namespace durnavel::shell {

namespace {

nlohmann::ordered_json to_json(const WindowGeometry& g) {
  nlohmann::ordered_json out;
  out["width"] = g.width;
  out["height"] = g.height;
  out["x"] = g.x;
  out["y"] = g.y;
  out["prev_x"] = g.prev_x;
  out["prev_y"] = g.prev_y;
  out["maximized"] = g.maximized;
  out["visible"] = g.visible;
  out["decorated"] = g.decorated;
  out["fullscreen"] = g.fullscreen;
  return out;
}

template <typename T>
bool read_int(const nlohmann::json& object, const char* key, T& out) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return false;
  if constexpr (std::is_unsigned_v<T>) {
    if (!found->is_number_unsigned()) return false;
    const auto value = found->get<std::uint64_t>();
    if (value > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(value);
  } else {
    const auto value = found->get<std::int64_t>();
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(value);
  }
  return true;
}

bool read_bool(const nlohmann::json& object, const char* key, bool& out) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) return false;
  out = found->get<bool>();
  return true;
}

std::optional<WindowGeometry> from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  WindowGeometry g;
  const bool complete =
      read_int(value, "width", g.width) && read_int(value, "height", g.height) && read_int(value, "x", g.x) &&
      read_int(value, "y", g.y) && read_int(value, "prev_x", g.prev_x) &&
      read_int(value, "prev_y", g.prev_y) && read_bool(value, "maximized", g.maximized) &&
      read_bool(value, "visible", g.visible) && read_bool(value, "decorated", g.decorated) &&
      read_bool(value, "fullscreen", g.fullscreen);
  if (!complete) return std::nullopt;
  return g;
}

}  // namespace

std::string geometry_file_text(const SavedGeometry& saved) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [label, geometry] : saved) out[label] = to_json(geometry);
  return out.dump(2);
}

SavedGeometry parse_geometry_file(std::string_view text) {
  SavedGeometry saved;
  const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return saved;
  for (const auto& [label, entry] : value.items()) {
    if (auto geometry = from_json(entry)) saved.emplace(label, *geometry);
  }
  return saved;
}

SavedGeometry load_saved_geometry(const std::filesystem::path& app_data_dir) {
  std::ifstream in(app_data_dir / kWindowStateFileName, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_geometry_file(text.str());
}

void save_window_geometry(const std::filesystem::path& app_data_dir, const std::string& label,
                          const WindowGeometry& geometry) {
  auto saved = load_saved_geometry(app_data_dir);
  saved[label] = geometry;
  std::error_code ec;
  std::filesystem::create_directories(app_data_dir, ec);
  write_file_atomically(app_data_dir / kWindowStateFileName, geometry_file_text(saved));
}

bool lies_on_a_monitor(const WindowGeometry& geometry, const std::vector<Rect>& monitors) {
  const long width = geometry.width;
  const long height = geometry.height;
  const long need_w = std::min(width, 64L);
  const long need_h = std::min(height, 32L);
  return std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
    const long left = std::max<long>(geometry.prev_x, m.x);
    const long top = std::max<long>(geometry.prev_y, m.y);
    const long right = std::min<long>(geometry.prev_x + width, static_cast<long>(m.x) + m.width);
    const long bottom = std::min<long>(geometry.prev_y + height, static_cast<long>(m.y) + m.height);
    return right - left >= need_w && bottom - top >= need_h;
  });
}

std::optional<WindowGeometry> usable_geometry(const std::optional<WindowGeometry>& saved,
                                              const std::vector<Rect>& monitors) {
  if (!saved || saved->width == 0 || saved->height == 0) return std::nullopt;
  if (!lies_on_a_monitor(*saved, monitors)) return std::nullopt;
  return saved;
}

}  // namespace durnavel::shell
