#pragma once
// File names on Linux are bytes; the page speaks UTF-8. A name that is valid UTF-8 goes to the page in
// NFC. A name that is not keeps a reversible form instead of a lossy one, so that the path the listing
// gives leads back to the very same file: each byte of an ill-formed sequence (always 0x80-0xFF) becomes
// the private-use character U+EF00 + byte (U+EF80-U+EFFF), and the rest of the name stays as it is on
// disk. Resolution looks a name up exactly first and only then in its decoded form, so a real name that
// happens to hold such characters is still found as itself.
#include <optional>
#include <string>
#include <string_view>

namespace durnavel::browse {

// The name as the page sees it: NFC when the bytes are UTF-8, the escaped form otherwise.
std::string page_name(std::string_view disk_bytes);

// The bytes on disk that an escaped page name stands for; nullopt when the name holds no escape.
std::optional<std::string> unescaped_disk_name(std::string_view page_text);

}  // namespace durnavel::browse
