#include "browse/os_error.hpp"

#include <fmt/format.h>

#include <cstring>

namespace durnavel::browse {

std::string os_error_text(int code) {
  char buffer[256];
  // The GNU strerror_r, which g++ selects, may answer a static text instead of filling the buffer.
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", text, code);
}

}  // namespace durnavel::browse
