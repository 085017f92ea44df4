#include "window/page_log.hpp"

#include "base/unicode_text.hpp"

namespace durnavel::window {

log::Level ui_log_level(std::string_view level) {
  if (level == "error") return log::Level::Error;
  if (level == "warn") return log::Level::Warn;
  return log::Level::Info;
}

std::string_view first_chars(std::string_view utf8, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;  // inside a character
    if (chars == max_chars) return utf8.substr(0, i);
    ++chars;
  }
  return utf8;
}

void ui_log(std::string_view level, std::string_view message) {
  log::write(ui_log_level(level), log::target::window,
             "webview: " + unicode::utf8_lossy(first_chars(message, kUiLogMaxChars)));
}

}  // namespace durnavel::window
