#pragma once
// Percent-encoding (RFC 3986) of what goes into the engine's URLs, so that no "&", "?", "#" or "/" in a
// value can change the request.
#include <string>
#include <string_view>

namespace durnavel {

// Every byte but the unreserved ones (ASCII letters, digits, "-", ".", "_", "~") and those in `keep` is
// written as %XX in upper-case hex.
std::string percent_encode(std::string_view text, std::string_view keep = {});

// The bytes percent_encode wrote, back: every %XX read as its byte, anything else as it stands (a "%"
// without two hex digits too).
std::string percent_decode(std::string_view text);

// A folder or device identifier for an engine path or query: as percent_encode, and "." too, so that an
// identifier such as ".." can never name another endpoint. Identifiers the engine generates (letters,
// digits, "-") go out unchanged.
std::string encode_id(std::string_view id);

}  // namespace durnavel
