#pragma once
// One HTTP/1.1 exchange with the engine's REST API on 127.0.0.1, with its API key. The reply becomes a
// JSON value; every failure is a Failure with one of the texts of rest_reply.hpp.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/asio.hpp"
#include "base/failure.hpp"
#include "syncthing/rest_reply.hpp"

namespace durnavel::syncthing {

class RestConnections;

enum class Method { Get, Post, Put, Delete, Patch };

struct RestTarget {
  std::uint16_t port = 0;
  std::string api_key;
};

// How long one exchange with the engine may take when the caller names no limit of its own. A frozen
// engine then ends every call in a "syncthing unreachable" failure, which the heal step acts on.
inline constexpr std::chrono::seconds kRequestLimit{20};

// A failure with no response (EngineUnreachable) of an exchange whose request went out whole: the engine
// may have acted on it, so a write that ends this way must not be sent again.
class SentWithoutAnswer : public Failure {
 public:
  explicit SentWithoutAnswer(const Failure& no_response) : Failure(no_response) {}
};

// Sends `method` `path` (query included, sent as it is) with the header X-API-Key and, when given, `body`
// as compact JSON. The whole exchange must end within `limit` (kRequestLimit when none is given); running
// out counts as no response. Every failure, of the engine or of the HTTP layer, is a Failure; no response
// after the whole request was written is a SentWithoutAnswer.
// With `connections`, a kept idle connection carries the exchange when there is one, and the connection is
// kept again afterwards; a GET that got no answer at all on a kept connection (the engine closed it as it
// was picked up) is sent once more on a new one. A write is never sent twice. A new connection is counted
// in `connections` (note_opened).
Task<Json> rest_call(RestTarget target, Method method, std::string path, std::optional<Json> body = {},
                     std::optional<std::chrono::steady_clock::duration> limit = {},
                     RestConnections* connections = nullptr);

// A GET as rest_call sends it, with the same failures, whose 2xx reply comes back as its text
// (reply_body_text) instead of a parsed value: for long replies that the caller reads without building
// them. The text is what rest_call would have parsed; a reply that is not JSON is not a failure here.
Task<std::string> rest_get_text(RestTarget target, std::string path,
                                std::optional<std::chrono::steady_clock::duration> limit = {},
                                RestConnections* connections = nullptr);

}  // namespace durnavel::syncthing
