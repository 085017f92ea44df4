#include "browse/disk_name.hpp"

#include <unicode/utf8.h>

#include "base/unicode_text.hpp"

namespace durnavel::browse {

namespace {

constexpr char32_t kEscapeBase = 0xEF00;

void append_escape(std::string& out, unsigned char byte) {
  const char32_t cp = kEscapeBase + byte;
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

}  // namespace

std::string page_name(std::string_view disk_bytes) {
  if (unicode::is_valid_utf8(disk_bytes)) return unicode::to_nfc(disk_bytes);
  const auto* s = reinterpret_cast<const uint8_t*>(disk_bytes.data());
  const auto length = static_cast<int32_t>(disk_bytes.size());
  std::string out;
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c >= 0) {
      out.append(disk_bytes.substr(start, i - start));
    } else {
      for (int32_t j = start; j < i; ++j) append_escape(out, s[j]);
    }
  }
  return out;
}

std::optional<std::string> unescaped_disk_name(std::string_view page_text) {
  const auto* s = reinterpret_cast<const uint8_t*>(page_text.data());
  const auto length = static_cast<int32_t>(page_text.size());
  std::string out;
  bool escaped = false;
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c >= static_cast<UChar32>(kEscapeBase + 0x80) && c <= static_cast<UChar32>(kEscapeBase + 0xFF)) {
      out += static_cast<char>(c - kEscapeBase);
      escaped = true;
    } else {
      out.append(page_text.substr(start, i - start));
    }
  }
  if (!escaped) return std::nullopt;
  return out;
}

}  // namespace durnavel::browse
