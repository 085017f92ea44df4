#include "syncthing/rest_client.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "support/http_stub.hpp"
#include "support/run_task.hpp"
#include "syncthing/free_port.hpp"

namespace durnavel::syncthing {
namespace {

using test::HttpStub;
using namespace std::chrono_literals;

struct Outcome {
  std::optional<Json> value;
  std::string failure;
};

class RestClientTest : public ::testing::Test {
 protected:
  Outcome call(std::uint16_t port, Method method = Method::Get, std::string path = "/rest/system/status",
               std::optional<Json> body = {}, std::optional<std::chrono::steady_clock::duration> limit = {}) {
    try {
      return {
          test::run_task(runtime, rest_call({port, "KEY"}, method, std::move(path), std::move(body), limit)),
          ""};
    } catch (const Failure& failure) {
      return {std::nullopt, failure.what()};
    }
  }
  Runtime runtime{2, 1};
};

TEST_F(RestClientTest, NoListenerIsUnreachable) {
  const auto outcome = call(pick_free_port());
  EXPECT_EQ(outcome.failure, "syncthing unreachable: Connection refused");
}

// Each scripted reply and what the client makes of it: a value, or a failure text.
struct ReplyCase {
  const char* name;
  std::string reply;
  std::optional<Json> value;
  std::string failure;
};

TEST_F(RestClientTest, RepliesBecomeValuesOrFailureTexts) {
  const std::vector<ReplyCase> cases = {
      {"closed before the header", "", std::nullopt, "syncthing unreachable: end of stream"},
      {"header then close", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\"", std::nullopt,
       "error reading response body: partial message"},
      {"forbidden", HttpStub::response(403, "Forbidden", "CSRF Error"), std::nullopt,
       "syncthing returned 403 Forbidden"},
      {"the standard phrase, not the server's", HttpStub::response(404, "Nope", ""), std::nullopt,
       "syncthing returned 404 Not Found"},
      {"server error", HttpStub::response(500, "Internal Server Error", "x"), std::nullopt,
       "syncthing returned 500 Internal Server Error"},
      {"unregistered code", HttpStub::response(599, "Whatever", ""), std::nullopt,
       "syncthing returned 599 <unknown status code>"},
      {"empty body", HttpStub::response(200, "OK", ""), Json(nullptr), ""},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", Json(nullptr), ""},
      {"blank body", HttpStub::response(200, "OK", " \r\n\t\xC2\xA0"), Json(nullptr), ""},
      {"object", HttpStub::response(200, "OK", R"({"b":1,"a":[true]})"), Json{{"a", {true}}, {"b", 1}}, ""},
      {"byte-order mark", HttpStub::response(200, "OK", "\xEF\xBB\xBF\"x\""), Json("x"), ""},
      {"charset of the content type",
       HttpStub::response(200, "OK", "\"\xE9\"", "Content-Type: text/plain; charset=ISO-8859-1\r\n"),
       Json("\xC3\xA9"), ""},
      {"UTF-16 by its mark", HttpStub::response(200, "OK", std::string("\xFF\xFE\x31\x00", 4)), Json(1), ""},
  };
  for (const auto& c : cases) {
    HttpStub stub([&](const std::string&, int) { return c.reply; });
    const auto outcome = call(stub.port());
    EXPECT_EQ(outcome.value, c.value) << c.name;
    EXPECT_EQ(outcome.failure, c.failure) << c.name;
  }
}

TEST_F(RestClientTest, BodyThatIsNotJsonFailsWithTheReadersText) {
  HttpStub stub([](const std::string&, int) { return HttpStub::response(200, "OK", "pong"); });
  const auto outcome = call(stub.port());
  EXPECT_TRUE(outcome.failure.starts_with("parse syncthing response: ")) << outcome.failure;
  EXPECT_GT(outcome.failure.size(), std::string("parse syncthing response: ").size());
}

TEST_F(RestClientTest, RequestCarriesMethodPathKeyAndCompactSortedBody) {
  HttpStub stub([](const std::string&, int) { return HttpStub::response(200, "OK", ""); });
  call(stub.port(), Method::Patch, "/rest/config/folders/a-b?x=1",
       Json{{"paused", false}, {"label", "\xC3\xA9s"}});
  ASSERT_EQ(stub.requests().size(), 1u);
  const std::string request = stub.requests()[0];
  EXPECT_TRUE(request.starts_with("PATCH /rest/config/folders/a-b?x=1 HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nX-API-Key: KEY\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(stub.port()) + "\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request;
  EXPECT_TRUE(request.ends_with("\r\n\r\n{\"label\":\"\xC3\xA9s\",\"paused\":false}")) << request;
}

TEST_F(RestClientTest, RequestWithoutBodySendsNoContentType) {
  HttpStub stub([](const std::string&, int) { return HttpStub::response(200, "OK", ""); });
  call(stub.port(), Method::Delete, "/rest/config/folders/x");
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_TRUE(stub.requests()[0].starts_with("DELETE /rest/config/folders/x HTTP/1.1\r\n"));
  EXPECT_EQ(stub.requests()[0].find("Content-Type"), std::string::npos);
}

TEST_F(RestClientTest, ALimitedCallToAnEngineThatNeverAnswersCountsAsUnreachable) {
  HttpStub stub([](const std::string&, int) { return std::nullopt; });
  const auto outcome = call(stub.port(), Method::Get, "/rest/system/ping", std::nullopt, 300ms);
  EXPECT_TRUE(outcome.failure.starts_with("syncthing unreachable: ")) << outcome.failure;
}

}  // namespace
}  // namespace durnavel::syncthing
