#pragma once
// The page log sink: the page's own messages (its script errors, failed start-up checks) in the
// application's log, under the window's target.
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace durnavel::window {

// Longest message kept, in Unicode scalar values.
inline constexpr std::size_t kUiLogMaxChars = 2000;

// "error" and "warn" (exactly) map to their levels, anything else to info.
log::Level ui_log_level(std::string_view level);

// The first `max_chars` Unicode scalar values of a UTF-8 text.
std::string_view first_chars(std::string_view utf8, std::size_t max_chars);

// One record "webview: {message}" under the window target. Line breaks in the message are escaped by the
// log, so one call stays one line.
void ui_log(std::string_view level, std::string_view message);

}  // namespace durnavel::window
