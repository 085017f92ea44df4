#pragma once
// Small UTF-8 helpers for what the engine and its files hand us: validity, byte-order marks, Unicode
// White_Space trimming, and decoding a reply body by its charset.
#include <optional>
#include <string>
#include <string_view>

namespace durnavel::syncthing {

bool is_valid_utf8(std::string_view text);

// `text` without any number of leading U+FEFF and with Unicode White_Space trimmed at both ends.
// nullopt when `text` is not valid UTF-8.
std::optional<std::string> clean_file_text(std::string_view text);

// True when `text` (UTF-8) is empty or holds only Unicode White_Space.
bool is_blank(std::string_view text);

// Decodes a reply body to UTF-8: a leading byte-order mark decides the encoding and is dropped; otherwise
// the charset parameter of `content_type` (UTF-8 when it names none or an unknown one). Bytes that do not
// decode become U+FFFD.
std::string decode_body(std::string_view content_type, std::string_view body);

}  // namespace durnavel::syncthing
