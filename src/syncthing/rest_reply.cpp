#include "syncthing/rest_reply.hpp"

#include <fmt/format.h>

#include "base/asio.hpp"  // keeps <utility> ahead of Boost
// clang-format off
#include <boost/beast/http/status.hpp>
// clang-format on

#include "base/failure.hpp"
#include "base/unicode_text.hpp"

namespace durnavel::syncthing {

std::string unreachable_text(std::string_view detail) { return fmt::format("{}: {}", kUnreachable, detail); }

Failure unreachable(std::string_view detail) {
  return Failure(unreachable_text(detail), FailureKind::EngineUnreachable);
}

Failure status_failure(unsigned code) {
  return Failure(status_failure_text(code), code == 404 ? FailureKind::NotFound : FailureKind::Other);
}

std::string status_failure_text(unsigned code) {
  namespace http = boost::beast::http;
  // Beast also names a few codes that no standard registers (nginx's 444 and 499, 599); those count as
  // unknown like any other unregistered code.
  const bool standard =
      http::int_to_status(code) != http::status::unknown && code != 444 && code != 499 && code != 599;
  if (!standard) return fmt::format("syncthing returned {} <unknown status code>", code);
  const auto reason = http::obsolete_reason(static_cast<http::status>(code));
  return fmt::format("syncthing returned {} {}", code, std::string_view(reason.data(), reason.size()));
}

std::string reply_body_text(std::string_view content_type, std::string_view body) {
  return unicode::decode_body(content_type, body);
}

Json parse_reply_body(std::string_view content_type, std::string_view body) {
  return parse_reply_text(reply_body_text(content_type, body));
}

Json parse_reply_text(std::string_view text) {
  if (unicode::is_blank(text)) return nullptr;
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // The parser's text quotes the bytes it stopped at, which may end inside a UTF-8 sequence.
    throw Failure(unicode::utf8_lossy(fmt::format("parse syncthing response: {}", e.what())));
  }
}

}  // namespace durnavel::syncthing
