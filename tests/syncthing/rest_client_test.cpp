#include "syncthing/rest_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/failure.hpp"
#include "base/unicode_text.hpp"
#include "support/http_stub.hpp"
#include "support/keep_alive_stub.hpp"
#include "support/program_runtime.hpp"
#include "support/run_task.hpp"
#include "syncthing/engine_read.hpp"
#include "syncthing/event_reply.hpp"
#include "syncthing/free_port.hpp"
#include "syncthing/rest_connections.hpp"
#include "syncthing/rest_reply.hpp"

namespace durnavel::syncthing {
namespace {

using test::HttpStub;
using namespace std::chrono_literals;

struct Outcome {
  std::optional<Json> value;
  std::string failure;
  FailureKind kind = FailureKind::Other;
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
      return {std::nullopt, failure.what(), failure.kind()};
    }
  }
  // The same GET with the reply's text, read as the parsed GET would read it.
  Outcome text_call(std::uint16_t port) {
    try {
      return {parse_reply_text(test::run_task(runtime, rest_get_text({port, "KEY"}, "/rest/system/status"))),
              ""};
    } catch (const Failure& failure) {
      return {std::nullopt, failure.what(), failure.kind()};
    }
  }
  Runtime runtime = test::program_runtime();
};

TEST_F(RestClientTest, NoListenerIsUnreachable) {
  const auto outcome = call(pick_free_port());
  EXPECT_EQ(outcome.failure, "syncthing unreachable: Connection refused");
  EXPECT_EQ(outcome.kind, FailureKind::EngineUnreachable);
}

// Each scripted reply and what the client makes of it: a value, or a failure text and its kind.
struct ReplyCase {
  const char* name;
  std::string reply;
  std::optional<Json> value;
  std::string failure;
  FailureKind kind = FailureKind::Other;
};

TEST_F(RestClientTest, RepliesBecomeValuesOrFailureTexts) {
  const std::vector<ReplyCase> cases = {
      {"closed before the header", "", std::nullopt, "syncthing unreachable: end of stream",
       FailureKind::EngineUnreachable},
      {"header then close", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\"", std::nullopt,
       "error reading response body: partial message"},
      {"forbidden", HttpStub::response(403, "Forbidden", "CSRF Error"), std::nullopt,
       "syncthing returned 403 Forbidden"},
      {"the standard phrase, not the server's", HttpStub::response(404, "Nope", ""), std::nullopt,
       "syncthing returned 404 Not Found", FailureKind::NotFound},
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
    EXPECT_EQ(outcome.kind, c.kind) << c.name;
    const auto as_text = text_call(stub.port());
    EXPECT_EQ(as_text.value, c.value) << c.name << " (as text)";
    EXPECT_EQ(as_text.failure, c.failure) << c.name << " (as text)";
    EXPECT_EQ(as_text.kind, c.kind) << c.name << " (as text)";
  }
}

TEST_F(RestClientTest, ALongReplyArrivesWhole) {
  std::string body = "[";
  for (int i = 0; i < 100000; ++i) body += "\"item " + std::to_string(i) + "\",";
  body += "0]";
  HttpStub stub([&](const std::string&, int) { return HttpStub::response(200, "OK", body); });
  EXPECT_EQ(test::run_task(runtime, rest_get_text({stub.port(), "KEY"}, "/rest/db/need")), body);
}

TEST_F(RestClientTest, BodyThatIsNotJsonFailsWithTheReadersText) {
  HttpStub stub([](const std::string&, int) { return HttpStub::response(200, "OK", "pong"); });
  const auto outcome = call(stub.port());
  EXPECT_TRUE(outcome.failure.starts_with("parse syncthing response: ")) << outcome.failure;
  EXPECT_GT(outcome.failure.size(), std::string("parse syncthing response: ").size());
  // Read as text, the same body is no failure of the read: its reader decides.
  EXPECT_EQ(test::run_task(runtime, rest_get_text({stub.port(), "KEY"}, "/rest/db/need")), "pong");
}

// The reader's text quotes the bytes it stopped at; where they end inside a UTF-8 sequence (a repaired
// byte is three bytes long), the failure text still goes to the page as it stands.
TEST(ParseReplyBody, FailureTextsAreValidUtf8) {
  for (const std::string body : {"\x80\xff", "\x86\xdd\x96\x9b", "[\"a\", \xC3\xA9]", "tru\xE2\x82\xAC"}) {
    try {
      parse_reply_body("application/json", body);
      ADD_FAILURE() << "parsed: " << body;
    } catch (const Failure& failure) {
      const std::string text = failure.what();
      EXPECT_TRUE(text.starts_with("parse syncthing response: ")) << text;
      EXPECT_TRUE(unicode::is_valid_utf8(text)) << text;
    }
  }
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

// Also when the engine froze after its headers: its long poll sends them at once and the events later.
TEST_F(RestClientTest, ALimitedCallToAnEngineThatNeverAnswersCountsAsUnreachable) {
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>(),
        std::optional(HttpStub::then_hold("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n["))}) {
    HttpStub stub([&](const std::string&, int) { return answer; });
    const auto outcome = call(stub.port(), Method::Get, "/rest/system/ping", std::nullopt, 300ms);
    EXPECT_TRUE(outcome.failure.starts_with("syncthing unreachable: ")) << outcome.failure;
  }
}

// --- kept connections ---

class KeptConnectionTest : public RestClientTest {
 protected:
  Outcome kept_call(std::uint16_t port, Method method = Method::Get, std::string key = "KEY",
                    std::optional<std::chrono::steady_clock::duration> limit = {}) {
    try {
      return {test::run_task(runtime, rest_call({port, std::move(key)}, method, "/rest/system/status",
                                                std::nullopt, limit, &connections)),
              ""};
    } catch (const Failure& failure) {
      return {std::nullopt, failure.what()};
    }
  }
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  RestConnections connections{[this] { return now; }};
};

TEST_F(KeptConnectionTest, ManyRequestsShareOneConnectionUntilTheEngineChanges) {
  test::KeepAliveStub engine;
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(kept_call(engine.port(), i % 2 ? Method::Post : Method::Get).value, Json::object());
  EXPECT_EQ(engine.accepted(), 1);

  // Another key means another engine: what was kept for the old one is not used for it.
  ASSERT_EQ(kept_call(engine.port(), Method::Get, "OTHER").value, Json::object());
  EXPECT_EQ(engine.accepted(), 2);
}

TEST_F(KeptConnectionTest, AConnectionTheEngineClosedWhileIdleIsReplaced) {
  test::KeepAliveStub engine;
  ASSERT_EQ(kept_call(engine.port()).value, Json::object());
  engine.close_connections();
  std::this_thread::sleep_for(50ms);  // the server's close reaches the kept connection
  // A write, so that it could not have been sent twice: it went out once, on a new connection.
  ASSERT_EQ(kept_call(engine.port(), Method::Post).value, Json::object());
  EXPECT_EQ(engine.accepted(), 2);
  EXPECT_EQ(engine.request_lines().size(), 2u);
}

// The engine closes a kept connection as it reads the request, without answering: a read is sent once
// more on a new connection, a write is not sent again.
TEST_F(KeptConnectionTest, OnlyAReadUnansweredOnAKeptConnectionIsSentAgain) {
  for (const Method method : {Method::Get, Method::Post}) {
    SCOPED_TRACE(method == Method::Get ? "GET" : "POST");
    test::KeepAliveStub engine([](const std::string&, int index) {
      return index == 1 ? test::KeepAliveStub::Answer::CloseUnanswered : test::KeepAliveStub::Answer::Reply;
    });
    connections.drop_all();
    ASSERT_EQ(kept_call(engine.port()).value, Json::object());
    const auto outcome = kept_call(engine.port(), method);
    if (method == Method::Get) {
      EXPECT_EQ(outcome.value, Json::object());
      EXPECT_EQ(engine.request_lines().size(), 3u);
      EXPECT_EQ(engine.accepted(), 2);
    } else {
      EXPECT_EQ(outcome.failure, "syncthing unreachable: end of stream");
      EXPECT_EQ(engine.request_lines().size(), 2u);
    }
  }
}

// What a caller sees before deciding how many calls to start at once: only connections still open count,
// and every new one is counted.
TEST_F(KeptConnectionTest, OpenCountSeesOnlyKeptConnectionsTheEngineHasNotClosed) {
  test::KeepAliveStub engine;
  const RestTarget target{engine.port(), "KEY"};
  EXPECT_EQ(connections.open_count(target), 0u);
  const EngineGet get = [&](const std::string& path) {
    return rest_call(target, Method::Get, path, std::nullopt, std::nullopt, &connections);
  };
  const auto replies = test::run_task(runtime, read_all_or_nothing(get, {"/a", "/b", "/c"}, 3));
  ASSERT_EQ(replies, std::vector<std::optional<Json>>(3, Json::object()));
  EXPECT_EQ(connections.open_count(target), 3u);
  EXPECT_EQ(connections.opened(), 3u);

  engine.close_connections();
  std::this_thread::sleep_for(50ms);  // the server's close reaches the kept connections
  EXPECT_EQ(connections.open_count(target), 0u);
  ASSERT_EQ(kept_call(engine.port()).value, Json::object());
  EXPECT_EQ(connections.opened(), 4u);
  EXPECT_EQ(engine.accepted(), 4);
  EXPECT_EQ(connections.open_count(target), 1u);

  // Another key means another engine: nothing kept for the old one counts.
  EXPECT_EQ(connections.open_count({engine.port(), "OTHER"}), 0u);
  EXPECT_EQ(connections.open_count(target), 0u);
}

TEST_F(KeptConnectionTest, TheTimeLimitEndsARequestOnAKeptConnectionToAFrozenEngine) {
  test::KeepAliveStub engine([](const std::string&, int index) {
    return index == 0 ? test::KeepAliveStub::Answer::Reply : test::KeepAliveStub::Answer::Hold;
  });
  ASSERT_EQ(kept_call(engine.port()).value, Json::object());
  const auto outcome = kept_call(engine.port(), Method::Get, "KEY", 300ms);
  EXPECT_TRUE(outcome.failure.starts_with("syncthing unreachable: ")) << outcome.failure;
  EXPECT_EQ(engine.accepted(), 1);  // a request that ran out of time is not sent again
}

// The engine closes a connection left idle for 15 s. Reads go round the kept connections, so the few reads
// of the overview refresh after each event poll keep every one of them open for the page's next listings;
// one idle too long is closed here rather than used.
TEST_F(KeptConnectionTest, ReadsGoRoundTheKeptConnectionsSoNoneIdlesUntilTheEngineClosesIt) {
  test::KeepAliveStub engine;
  const RestTarget target{engine.port(), "KEY"};
  const EngineGet get = [&](const std::string& path) {
    return rest_call(target, Method::Get, path, std::nullopt, std::nullopt, &connections);
  };
  ASSERT_EQ(test::run_task(runtime, read_all_or_nothing(get, {"/a", "/b", "/c"}, 3)),
            std::vector<std::optional<Json>>(3, Json::object()));
  for (int poll = 0; poll < 5; ++poll) {
    now += kEventPollHold;
    for (int read = 0; read < 3; ++read) ASSERT_EQ(kept_call(engine.port()).value, Json::object());
    EXPECT_EQ(connections.open_count(target), 3u) << "after poll " << poll;
  }
  EXPECT_EQ(engine.accepted(), 3);

  now += kMaxKeptIdle + 1ms;
  EXPECT_EQ(connections.open_count(target), 0u);
  ASSERT_EQ(kept_call(engine.port(), Method::Post).value, Json::object());
  EXPECT_EQ(engine.accepted(), 4);
}

}  // namespace
}  // namespace durnavel::syncthing
