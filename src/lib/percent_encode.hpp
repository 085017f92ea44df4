#pragma once
// Percent-encoding (RFC 3986): every byte but the unreserved ones (ASCII letters, digits, "-", ".", "_",
// "~") and those in `keep` is written as %XX in upper-case hex. Identifiers go into the engine's URLs this
// way, so that no "&", "?", "#" or "/" in them can change the request.
#include <string>
#include <string_view>

namespace durnavel {

std::string percent_encode(std::string_view text, std::string_view keep = {});

}  // namespace durnavel
