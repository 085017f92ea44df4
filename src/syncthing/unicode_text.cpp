#include "syncthing/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>

namespace durnavel::syncthing {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Length in bytes of the leading White_Space of valid UTF-8 `text`.
std::size_t leading_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t next = i;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    i = next;
  }
  return static_cast<std::size_t>(i);
}

// Length in bytes of `text` without its trailing White_Space (valid UTF-8).
std::size_t without_trailing_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  auto end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(s, 0, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return static_cast<std::size_t>(end);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The charset parameter of a Content-Type value, lower-cased, or "" when there is none.
std::string charset_of(std::string_view content_type) {
  const std::string lowered = lower_ascii(content_type);
  auto at = lowered.find("charset=");
  if (at == std::string::npos) return {};
  std::string_view value = std::string_view(lowered).substr(at + 8);
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.front() == ' ' || value.front() == '"')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '"')) value.remove_suffix(1);
  return std::string(value);
}

std::string utf8_with_replacements(std::string_view bytes) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toUTF8String(out);
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::optional<std::string> clean_file_text(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  while (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  text.remove_prefix(leading_space(text));
  text = text.substr(0, without_trailing_space(text));
  return std::string(text);
}

bool is_blank(std::string_view text) { return leading_space(text) == text.size(); }

std::string decode_body(std::string_view content_type, std::string_view body) {
  std::string charset;
  if (body.starts_with(kUtf8Bom)) {
    body.remove_prefix(3);
    charset = "utf-8";
  } else if (body.starts_with("\xFE\xFF")) {
    body.remove_prefix(2);
    charset = "utf-16be";
  } else if (body.starts_with("\xFF\xFE")) {
    body.remove_prefix(2);
    charset = "utf-16le";
  } else {
    charset = charset_of(content_type);
  }
  if (charset.empty() || charset == "utf-8" || charset == "utf8") {
    return is_valid_utf8(body) ? std::string(body) : utf8_with_replacements(body);
  }
  icu::UnicodeString decoded(body.data(), static_cast<int32_t>(body.size()), charset.c_str());
  if (decoded.isBogus()) return is_valid_utf8(body) ? std::string(body) : utf8_with_replacements(body);
  std::string out;
  decoded.toUTF8String(out);
  return out;
}

}  // namespace durnavel::syncthing
