#include "shell/png_image.hpp"

#include <png.h>

#include <cstring>

#include "base/failure.hpp"

namespace durnavel {

shell::TrayImage decode_png_rgba(std::span<const unsigned char> png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    const std::string message = image.message;
    png_image_free(&image);
    throw Failure(message);
  }
  image.format = PNG_FORMAT_RGBA;
  shell::TrayImage decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    throw Failure(message);
  }
  return decoded;
}

}  // namespace durnavel
