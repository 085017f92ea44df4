#include "syncthing/rest_client.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <limits>

// clang-format off
#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
// clang-format on

#include "base/failure.hpp"
#include "syncthing/rest_connections.hpp"

namespace durnavel::syncthing {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;

constexpr std::size_t kReadChunk = 64 * 1024;

http::verb verb_of(Method method) {
  switch (method) {
    case Method::Get:
      return http::verb::get;
    case Method::Post:
      return http::verb::post;
    case Method::Put:
      return http::verb::put;
    case Method::Delete:
      return http::verb::delete_;
    case Method::Patch:
      return http::verb::patch;
  }
  return http::verb::get;
}

http::request<http::string_body> make_request(const RestTarget& target, Method method, std::string path,
                                              const std::optional<Json>& body) {
  http::request<http::string_body> request{verb_of(method), path, 11};
  request.set(http::field::host, fmt::format("127.0.0.1:{}", target.port));
  request.set(http::field::accept, "*/*");
  request.set("X-API-Key", target.api_key);
  if (body) {
    request.set(http::field::content_type, "application/json");
    request.body() = body->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  request.prepare_payload();
  return request;
}

// The exchange on a kept connection failed before any byte of an answer came back. `sent`: the request
// had been written whole.
struct NoAnswerOnKept {
  std::string reason;
  bool sent = false;
};

// A 2xx reply as it came, before it is read as JSON or as text.
struct Reply {
  std::string content_type;
  std::string body;
  bool reusable = false;  // the connection may carry the next exchange
};

// One request and its answer on an open connection. `kept`: the connection carried an earlier exchange,
// so a failure before any answer is NoAnswerOnKept rather than a Failure.
Task<Reply> exchange(beast::tcp_stream& stream, bool kept, const http::request<http::string_body>& request) {
  boost::system::error_code ec;
  co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec && kept && ec != beast::error::timeout) throw NoAnswerOnKept{ec.message()};
  if (ec) throw unreachable(ec.message());

  beast::flat_buffer buffer;
  // Each read asks for what the buffer has room for: without room, a long reply (a page of the need list
  // is a megabyte) comes in a thousand small reads.
  buffer.reserve(kReadChunk);
  http::response_parser<http::string_body> parser;
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // replies are read whole, however long
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec && kept && ec != beast::error::timeout && !parser.got_some() && buffer.size() == 0) {
    throw NoAnswerOnKept{ec.message(), true};
  }
  if (ec) throw SentWithoutAnswer(unreachable(ec.message()));

  const unsigned status = parser.get().result_int();
  if (status < 200 || status > 299) throw status_failure(status);

  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  // An engine that sent its headers and then froze (its long poll sends them at once) gave no response.
  // The stream's time limit ends the read as a timeout or, when it fires just as the read starts, as a
  // cancelled operation: nothing else cancels it.
  if (ec == beast::error::timeout || ec == asio::error::operation_aborted) {
    throw SentWithoutAnswer(unreachable(ec.message()));
  }
  if (ec) throw Failure(fmt::format("error reading response body: {}", ec.message()));

  const bool reusable = parser.keep_alive() && buffer.size() == 0;
  const auto content_type = parser.get()[http::field::content_type];
  co_return Reply{std::string(content_type.data(), content_type.size()), std::move(parser.get().body()),
                  reusable};
}

// Hands the connection to `connections` when it may carry another exchange; otherwise it closes with the
// stream.
void keep_if_reusable(beast::tcp_stream& stream, const Reply& reply, RestConnections* connections,
                      const RestTarget& target) {
  if (!connections || !reply.reusable) return;
  stream.expires_never();
  boost::system::error_code ec;
  const int fd = stream.socket().release(ec);
  if (!ec) connections->give_back(target, fd);
}

Task<Reply> call(RestTarget target, Method method, std::string path, std::optional<Json> body,
                 std::chrono::steady_clock::duration limit, RestConnections* connections) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto request = make_request(target, method, std::move(path), body);
  const auto executor = co_await asio::this_coro::executor;
  boost::system::error_code ec;

  const Pick pick = method == Method::Get ? Pick::Stalest : Pick::Freshest;
  if (const int fd = connections ? connections->take(target, pick) : -1; fd >= 0) {
    beast::tcp_stream stream(executor);
    stream.socket().assign(asio::ip::tcp::v4(), fd, ec);
    if (ec) {
      ::close(fd);
    } else {
      stream.expires_at(deadline);
      std::optional<NoAnswerOnKept> no_answer;
      try {
        auto reply = co_await exchange(stream, true, request);
        keep_if_reusable(stream, reply, connections, target);
        co_return reply;
      } catch (const NoAnswerOnKept& e) {
        no_answer = e;
      }
      // The engine may have acted on a write it did not answer: only a read is sent again, and only
      // while there is time left for it.
      if (method != Method::Get || std::chrono::steady_clock::now() >= deadline) {
        if (no_answer->sent) throw SentWithoutAnswer(unreachable(no_answer->reason));
        throw unreachable(no_answer->reason);
      }
    }
  }

  beast::tcp_stream stream(executor);
  stream.expires_at(deadline);
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), target.port);
  co_await stream.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) throw unreachable(ec.message());
  if (connections) connections->note_opened();
  auto reply = co_await exchange(stream, false, request);
  keep_if_reusable(stream, reply, connections, target);
  co_return reply;
}

// `call` with every failure a Failure.
Task<Reply> checked_call(RestTarget target, Method method, std::string path, std::optional<Json> body,
                         std::optional<std::chrono::steady_clock::duration> limit,
                         RestConnections* connections) {
  try {
    co_return co_await call(std::move(target), method, std::move(path), std::move(body),
                            limit.value_or(kRequestLimit), connections);
  } catch (const Failure&) {
    throw;
  } catch (const std::exception& e) {
    // A request Beast refuses to build or send (a header value it will not write, say) got no response.
    throw unreachable(e.what());
  }
}

}  // namespace

Task<Json> rest_call(RestTarget target, Method method, std::string path, std::optional<Json> body,
                     std::optional<std::chrono::steady_clock::duration> limit, RestConnections* connections) {
  const Reply reply =
      co_await checked_call(std::move(target), method, std::move(path), std::move(body), limit, connections);
  co_return parse_reply_body(reply.content_type, reply.body);
}

Task<std::string> rest_get_text(RestTarget target, std::string path,
                                std::optional<std::chrono::steady_clock::duration> limit,
                                RestConnections* connections) {
  std::optional<Json> no_body;
  const Reply reply = co_await checked_call(std::move(target), Method::Get, std::move(path),
                                            std::move(no_body), limit, connections);
  co_return reply_body_text(reply.content_type, reply.body);
}

}  // namespace durnavel::syncthing
