#pragma once
// One HTTP/1.1 exchange with the engine's REST API on 127.0.0.1, with its API key. The reply becomes a
// JSON value; every failure is a Failure with one of the texts of rest_reply.hpp.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/asio.hpp"
#include "syncthing/rest_reply.hpp"

namespace durnavel::syncthing {

enum class Method { Get, Post, Put, Delete, Patch };

struct RestTarget {
  std::uint16_t port = 0;
  std::string api_key;
};

// Sends `method` `path` (query included, sent as it is) with the header X-API-Key and, when given, `body`
// as compact JSON. Without `limit` the call waits as long as the engine keeps the connection open; with
// one, the whole exchange must end within it, and running out counts as no response.
Task<Json> rest_call(RestTarget target, Method method, std::string path, std::optional<Json> body = {},
                     std::optional<std::chrono::steady_clock::duration> limit = {});

}  // namespace durnavel::syncthing
