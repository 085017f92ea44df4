#pragma once
// The engine's replies turned into a JSON value or one failure. Callers tell the classes of failure apart
// by their kind (FailureKind::EngineUnreachable: no response was obtained), never by their text.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/failure.hpp"

namespace durnavel::syncthing {

using Json = nlohmann::json;

inline constexpr std::string_view kUnreachable = "syncthing unreachable";

// "syncthing unreachable: {detail}".
std::string unreachable_text(std::string_view detail);

// No response from the engine: unreachable_text, of kind EngineUnreachable.
Failure unreachable(std::string_view detail);

// "syncthing returned {code} {reason}", the standard reason phrase or "<unknown status code>".
std::string status_failure_text(unsigned code);

// A reply outside 2xx: status_failure_text, of kind NotFound for a 404.
Failure status_failure(unsigned code);

// The body of a 2xx reply as UTF-8 text, decoded by its content type.
std::string reply_body_text(std::string_view content_type, std::string_view body);

// A reply's text (reply_body_text): null when it is empty or blank, else the parsed JSON. Throws Failure
// with "parse syncthing response: {}" when it is not JSON.
Json parse_reply_text(std::string_view text);

// The body of a 2xx reply: parse_reply_text of its reply_body_text.
Json parse_reply_body(std::string_view content_type, std::string_view body);

}  // namespace durnavel::syncthing
