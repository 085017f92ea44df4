#pragma once
// Unicode on UTF-8 texts, through ICU: the NFC form in which every synced path is compared, the full
// lower-casing used for reading the engine's error texts, the repair of byte strings
// that are not valid UTF-8 (file names on Linux are plain bytes), and the cleaning and decoding of what
// the engine and its files hand us.
#include <optional>
#include <string>
#include <string_view>

namespace durnavel::unicode {

// Most names are plain ASCII: valid UTF-8, already composed, and lower-case byte by byte.
bool is_ascii(std::string_view text);

// The text in Unicode Normalization Form C; invalid UTF-8 sequences become U+FFFD.
std::string to_nfc(std::string_view utf8);

// The text lower-cased with Unicode's full, locale-independent mapping; invalid sequences become U+FFFD.
std::string to_lower(std::string_view utf8);

// The bytes as valid UTF-8: each invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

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

}  // namespace durnavel::unicode
