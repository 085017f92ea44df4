#pragma once
// Unicode on UTF-8 texts, through ICU: the NFC form in which every synced path is compared, the full
// lower-casing used for sorting and for reading the engine's error texts, and the repair of byte strings
// that are not valid UTF-8 (file names on Linux are plain bytes).
#include <string>
#include <string_view>

namespace durnavel::browse {

// The text in Unicode Normalization Form C; invalid UTF-8 sequences become U+FFFD.
std::string to_nfc(std::string_view utf8);

// The text lower-cased with Unicode's full, locale-independent mapping; invalid sequences become U+FFFD.
std::string to_lower(std::string_view utf8);

// The bytes as valid UTF-8: each invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace durnavel::browse
