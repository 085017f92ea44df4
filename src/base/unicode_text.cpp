#include "base/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>

#include "base/failure.hpp"

namespace durnavel::unicode {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

namespace {

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::UnicodeString from_utf8(std::string_view utf8) {
  // fromUTF8 replaces every ill-formed sequence with U+FFFD.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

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

}  // namespace

std::string to_nfc(std::string_view utf8) {
  if (is_ascii(utf8)) return std::string(utf8);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw Failure("unicode normalisation unavailable");
  const icu::UnicodeString text = from_utf8(utf8);
  icu::UnicodeString normalized = nfc->normalize(text, status);
  if (U_FAILURE(status)) return to_utf8(text);
  return to_utf8(normalized);
}

std::string to_lower(std::string_view utf8) {
  if (is_ascii(utf8)) {
    std::string out(utf8);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString text = from_utf8(utf8);
  text.toLower(icu::Locale::getRoot());
  return to_utf8(text);
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_ascii(bytes)) return std::string(bytes);
  return to_utf8(from_utf8(bytes));
}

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
    return is_valid_utf8(body) ? std::string(body) : utf8_lossy(body);
  }
  icu::UnicodeString decoded(body.data(), static_cast<int32_t>(body.size()), charset.c_str());
  if (decoded.isBogus()) return is_valid_utf8(body) ? std::string(body) : utf8_lossy(body);
  std::string out;
  decoded.toUTF8String(out);
  return out;
}

}  // namespace durnavel::unicode
