#pragma once
// Decoding a PNG held in memory into 8-bit RGBA pixels (libpng).
#include <cstddef>
#include <span>

#include "shell/shell.hpp"

namespace durnavel {

// Throws Failure with libpng's message when the bytes are not a PNG it can read.
shell::TrayImage decode_png_rgba(std::span<const unsigned char> png);

}  // namespace durnavel
