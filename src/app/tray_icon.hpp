#pragma once
// The tray icon's image as built into the program: a 32 × 32 RGBA PNG (icons/tray.png).
#include <cstddef>
#include <span>

namespace durnavel::embedded {
extern const unsigned char tray_icon_png[];
extern const std::size_t tray_icon_png_size;
}  // namespace durnavel::embedded

namespace durnavel {

inline std::span<const unsigned char> tray_icon_png() {
  return {embedded::tray_icon_png, embedded::tray_icon_png_size};
}

}  // namespace durnavel
