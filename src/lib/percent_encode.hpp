#pragma once
// Percent-encoding of one URL component (RFC 3986): every byte but the unreserved ones is written as %XX.
// Identifiers go into the engine's URLs this way, so that no "&", "?", "#" or "/" in them can change the
// request.
#include <string>
#include <string_view>

namespace durnavel {

std::string percent_encode(std::string_view component);

}  // namespace durnavel
