#include "syncthing/rest_client.hpp"

#include <fmt/format.h>

#include <limits>

// clang-format off
#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
// clang-format on

#include "base/failure.hpp"

namespace durnavel::syncthing {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;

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

Task<Json> exchange(RestTarget target, Method method, std::string path, std::optional<Json> body,
                    std::chrono::steady_clock::duration limit) {
  beast::tcp_stream stream(co_await asio::this_coro::executor);
  stream.expires_after(limit);

  boost::system::error_code ec;
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), target.port);
  co_await stream.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) throw Failure(unreachable_text(ec.message()));

  http::request<http::string_body> request{verb_of(method), path, 11};
  request.set(http::field::host, fmt::format("127.0.0.1:{}", target.port));
  request.set(http::field::accept, "*/*");
  request.set("X-API-Key", target.api_key);
  if (body) {
    request.set(http::field::content_type, "application/json");
    request.body() = body->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  request.prepare_payload();
  co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) throw Failure(unreachable_text(ec.message()));

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // replies are read whole, however long
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) throw Failure(unreachable_text(ec.message()));

  const unsigned status = parser.get().result_int();
  if (status < 200 || status > 299) throw Failure(status_failure_text(status));

  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) throw Failure(fmt::format("error reading response body: {}", ec.message()));

  const auto content_type = parser.get()[http::field::content_type];
  co_return parse_reply_body(std::string_view(content_type.data(), content_type.size()), parser.get().body());
}

}  // namespace

Task<Json> rest_call(RestTarget target, Method method, std::string path, std::optional<Json> body,
                     std::optional<std::chrono::steady_clock::duration> limit) {
  try {
    co_return co_await exchange(std::move(target), method, std::move(path), std::move(body),
                                limit.value_or(kRequestLimit));
  } catch (const Failure&) {
    throw;
  } catch (const std::exception& e) {
    // A request Beast refuses to build or send (a header value it will not write, say) got no response.
    throw Failure(unreachable_text(e.what()));
  }
}

}  // namespace durnavel::syncthing
