// The page's HTTP client against loopback servers: redirects, limits, reason phrases and the body cap, and
// the one transfer thread's bounds on threads, connections and descriptors.
#include "shell/http_exchange.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "shell/facility_router.hpp"
#include "shell/http_facility.hpp"
#include "shell/http_transfers.hpp"
#include "support/failure_text.hpp"
#include "support/http_stub.hpp"
#include "support/keep_alive_stub.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::shell {
namespace {

using test::HttpStub;

const UrlCheck kAnyUrl = [](std::string_view) { return true; };

// One request through the transfer thread, waited for: the response, or its failure thrown.
HttpResponse get(const std::string& url, HeaderList headers = {}, HttpLimits limits = {},
                 const UrlCheck& allowed = kAnyUrl) {
  static HttpTransfers transfers;
  HttpRequest request;
  request.url = url;
  request.headers = std::move(headers);
  std::promise<HttpTransfers::Outcome> outcome;
  transfers.start(HttpExchange(request, limits, allowed, std::make_shared<std::atomic<bool>>(false)),
                  [&outcome](HttpTransfers::Outcome done) { outcome.set_value(std::move(done)); });
  auto answer = outcome.get_future().get();
  if (auto* failure = std::get_if<Failure>(&answer)) throw *failure;
  return std::get<HttpResponse>(std::move(answer));
}

std::string base(const HttpStub& stub, const char* host = "127.0.0.1") {
  return "http://" + std::string(host) + ":" + std::to_string(stub.port());
}

bool has_authorization(const std::string& request) {
  return request.find("\r\nAuthorization:") != std::string::npos;
}

TEST(HttpExchange, AuthorizationFollowsARedirectOnlyWithinTheOrigin) {
  HttpStub target([](const std::string&, int) { return HttpStub::response(200, "OK", "done"); });
  const std::string elsewhere = base(target, "localhost") + "/next";
  HttpStub origin([&](const std::string& request, int) {
    const bool first_hop = request.starts_with("GET /start");
    return first_hop ? HttpStub::response(302, "Found", "", "Location: /same\r\n")
                     : HttpStub::response(307, "Temporary Redirect", "", "Location: " + elsewhere + "\r\n");
  });
  const auto response = get(base(origin) + "/start", {{"Authorization", "Bearer secret"}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "done");
  EXPECT_EQ(response.url, elsewhere);
  ASSERT_EQ(origin.requests().size(), 2u);
  EXPECT_TRUE(has_authorization(origin.requests()[1]));  // same origin: kept
  ASSERT_EQ(target.requests().size(), 1u);
  EXPECT_FALSE(has_authorization(target.requests()[0]));  // another host: dropped
}

TEST(HttpExchange, EveryRedirectIsCheckedAgainstTheScope) {
  HttpStub target([](const std::string&, int) { return HttpStub::response(200, "OK", "leak"); });
  HttpStub origin([&](const std::string&, int) {
    return HttpStub::response(302, "Found", "", "Location: " + base(target, "localhost") + "/\r\n");
  });
  const std::string allowed_prefix = base(origin);
  const UrlCheck only_origin = [&](std::string_view url) { return url.starts_with(allowed_prefix); };
  EXPECT_EQ(test::failure_of([&] { get(base(origin) + "/", {}, {}, only_origin); }),
            "url not allowed by the scope");
  EXPECT_TRUE(target.requests().empty());
}

TEST(HttpExchange, ARedirectFromHttpsToHttpIsRefused) {
  test::TempDir dir;
  const auto cert = dir.path() / "cert.pem", key = dir.path() / "key.pem";
  const std::string make_cert =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
      "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
      key.string() + "' -out '" + cert.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(make_cert.c_str()), 0);

  HttpStub plain([](const std::string&, int) { return HttpStub::response(200, "OK", "plain"); });
  const std::string command = "exec python3 '" DURNAVEL_SOURCE_DIR "/tests/shell/tls_redirect_server.py' '" +
                              cert.string() + "' '" + key.string() + "' '" + base(plain) + "/' ";
  std::unique_ptr<FILE, decltype(&pclose)> server(popen(command.c_str(), "r"), &pclose);
  ASSERT_TRUE(server);
  int port = 0, pid = 0;
  ASSERT_EQ(std::fscanf(server.get(), "%d %d", &port, &pid), 2);
  struct Stop {
    int pid;
    ~Stop() { ::kill(pid, SIGTERM); }
  } stop{pid};
  const std::string https = "https://127.0.0.1:" + std::to_string(port);

  HttpLimits limits;
  limits.ca_file = cert.string();
  EXPECT_EQ(test::failure_of([&] { get(https + "/", {}, limits); }), "redirect from https to http refused");
  EXPECT_TRUE(plain.requests().empty());

  // The same server is trusted only through the given certificate: the system store refuses it.
  EXPECT_TRUE(test::failure_of([&] { get(https + "/"); }).starts_with("tls failed: "));
}

TEST(HttpExchange, AConnectToEntrySendsAHostsConnectionsElsewhereUnderItsOwnName) {
  HttpStub stub([](const std::string&, int) { return HttpStub::response(200, "OK", "here"); });
  HttpLimits limits;
  limits.connect_to = {"office.durnavel.test:80:127.0.0.1:" + std::to_string(stub.port())};
  const auto response = get("http://office.durnavel.test/api", {}, limits);
  EXPECT_EQ(response.body, "here");
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_NE(stub.requests()[0].find("\r\nHost: office.durnavel.test\r\n"), std::string::npos);
}

TEST(HttpExchange, AStalledServerEndsInATimeLimit) {
  HttpStub stalled([](const std::string&, int) { return std::nullopt; });
  HttpLimits limits;
  limits.overall = std::chrono::milliseconds(400);
  EXPECT_EQ(test::failure_of([&] { get(base(stalled) + "/", {}, limits); }), "request timed out");
}

// The log tells what went wrong; the page words every one alike.
TEST(HttpExchange, TransportFailuresSayWhatWentWrong) {
  std::uint16_t closed_port = 0;
  {
    HttpStub gone([](const std::string&, int) { return std::nullopt; });
    closed_port = gone.port();
  }
  EXPECT_TRUE(test::failure_of([&] {
                get("http://127.0.0.1:" + std::to_string(closed_port) + "/");
              }).starts_with("could not connect: "));
  EXPECT_TRUE(test::failure_of([&] { get("http://no-such-host.invalid/"); }).starts_with("host not found: "));
  // Long enough for a person, short of the two minutes a busy screen once waited.
  EXPECT_EQ(HttpLimits{}.overall, std::chrono::seconds(30));
}

TEST(HttpExchange, ReasonPhraseIsTheServersOrTheStandardOne) {
  struct Case {
    std::string status_line;
    long status;
    std::string text;
  };
  const Case cases[] = {
      {"HTTP/1.1 404 \r\n", 404, "Not Found"},
      {"HTTP/1.1 503\r\n", 503, "Service Unavailable"},
      {"HTTP/1.1 200 Fine by me\r\n", 200, "Fine by me"},
      {"HTTP/1.1 299\r\n", 299, ""},
  };
  for (const auto& c : cases) {
    HttpStub stub([&](const std::string&, int) { return c.status_line + "Content-Length: 2\r\n\r\nhi"; });
    const auto response = get(base(stub) + "/");
    EXPECT_EQ(response.status, c.status) << c.status_line;
    EXPECT_EQ(response.status_text, c.text) << c.status_line;
  }
}

TEST(HttpExchange, ABodyOverTheCapFails) {
  HttpStub stub(
      [](const std::string&, int) { return HttpStub::response(200, "OK", std::string(5000, 'x')); });
  HttpLimits limits;
  limits.max_body = 4096;
  EXPECT_EQ(test::failure_of([&] { get(base(stub) + "/", {}, limits); }),
            "response body larger than 4096 bytes");
  limits.max_body = 5000;
  EXPECT_EQ(get(base(stub) + "/", {}, limits).body.size(), 5000u);
}

// The page's commands, answered through the router as the window answers them.
struct PageCalls {
  FacilityRouter& router;
  std::future<std::pair<bool, nlohmann::ordered_json>> start(const char* name, nlohmann::ordered_json args) {
    auto answer = std::make_shared<std::promise<std::pair<bool, nlohmann::ordered_json>>>();
    CommandCall command(name, std::move(args), [answer](bool ok, const nlohmann::ordered_json& value) {
      answer->set_value({ok, value});
    });
    EXPECT_TRUE(router.handle(command, {"main", "main", true}));
    return answer->get_future();
  }
  std::pair<bool, nlohmann::ordered_json> operator()(const char* name, nlohmann::ordered_json args) {
    auto future = start(name, std::move(args));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
    return future.get();
  }
};

TEST(HttpFacility, CancelEndsARequestThatIsWaitingForItsAnswer) {
  HttpStub stalled([](const std::string&, int) { return std::nullopt; });
  HttpFacility http;
  FacilityRouter router(main_window_authority());
  http.register_commands(router);
  PageCalls call{router};
  const auto rid = call("plugin:http|fetch", {{"url", base(stalled, "localhost") + "/"}});
  ASSERT_TRUE(rid.first) << rid.second;
  auto sent = call.start("plugin:http|fetch_send", {{"rid", rid.second}});
  EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(call("plugin:http|fetch_cancel", {{"rid", rid.second}}),
            std::make_pair(true, nlohmann::ordered_json()));
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(sent.get(), std::make_pair(false, nlohmann::ordered_json("request cancelled")));
}

// The page may shorten a request's time limit, never lengthen it past the program's own.
TEST(HttpFacility, APageLimitShortensTheRequestsTimeLimitAndNeverLengthensIt) {
  HttpStub stalled([](const std::string&, int) { return std::nullopt; });
  HttpLimits own;
  own.overall = std::chrono::milliseconds(400);
  HttpFacility http(own);
  FacilityRouter router(main_window_authority());
  http.register_commands(router);
  PageCalls call{router};
  const auto url = base(stalled, "localhost") + "/";
  EXPECT_EQ(call("plugin:http|fetch", {{"url", url}, {"timeoutMs", 0}}),
            std::make_pair(false, nlohmann::ordered_json("invalid args: timeoutMs")));
  for (const int page_limit_ms : {100, 60'000}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(call("plugin:http|fetch_whole", {{"url", url}, {"timeoutMs", page_limit_ms}}),
              std::make_pair(false, nlohmann::ordered_json("request timed out")))
        << page_limit_ms;
    const auto took = std::chrono::steady_clock::now() - started;
    // libcurl counts whole milliseconds: the limit may end a fraction of one early.
    EXPECT_GE(took, std::chrono::milliseconds(std::min(page_limit_ms, 400) - 5)) << page_limit_ms;
    EXPECT_LT(took, std::chrono::seconds(5)) << page_limit_ms;
  }
}

// Answers 201 to the page's POST of {"a":1} to /echo (400 to anything else), and sends /away off the scope.
std::optional<std::string> echo_answer(const std::string& request, int) {
  if (request.starts_with("GET /away"))
    return HttpStub::response(302, "", "", "Location: http://127.0.0.1:1/x\r\n");
  const bool posted = request.starts_with("POST /echo") && request.ends_with("\r\n\r\n{\"a\":1}");
  return HttpStub::response(posted ? 201 : 400, "",
                            "\x01\x02"
                            "body",
                            "X-Reply: yes\r\n");
}

// The five commands as the page sends them, under the program's own scope.
TEST(HttpFacility, FetchSendReadBodyUnderTheMainWindowScope) {
  HttpStub stub(echo_answer);
  HttpFacility http;
  FacilityRouter router(main_window_authority());
  http.register_commands(router);
  PageCalls call{router};

  const auto refused = call("plugin:http|fetch", {{"url", base(stub) + "/echo"}, {"method", "GET"}});
  EXPECT_EQ(refused, std::make_pair(false, nlohmann::ordered_json("url not allowed by the scope")));

  const auto rid = call("plugin:http|fetch", {{"url", base(stub, "localhost") + "/echo"},
                                              {"method", "POST"},
                                              {"headers", {{"Content-Type", "application/json"}}},
                                              {"body", "eyJhIjoxfQ=="}});  // {"a":1}
  ASSERT_TRUE(rid.first) << rid.second;
  const auto head = call("plugin:http|fetch_send", {{"rid", rid.second}});
  ASSERT_TRUE(head.first) << head.second;
  EXPECT_EQ(head.second["status"], 201);
  EXPECT_EQ(head.second["statusText"], "Created");
  EXPECT_NE(head.second["headers"].dump().find(R"(["X-Reply","yes"])"), std::string::npos);
  const auto body = call("plugin:http|fetch_read_body", {{"rid", head.second["rid"]}});
  EXPECT_EQ(body, std::make_pair(true, nlohmann::ordered_json("AQJib2R5")));               // "\x01\x02body"
  EXPECT_FALSE(call("plugin:http|fetch_read_body", {{"rid", head.second["rid"]}}).first);  // read once
}

// One crossing: the same checks as fetch, the head and the body in one answer, nothing kept behind.
TEST(HttpFacility, FetchWholeAnswersHeadAndBodyUnderTheSameScope) {
  HttpStub stub(echo_answer);
  HttpFacility http;
  FacilityRouter router(main_window_authority());
  http.register_commands(router);
  PageCalls call{router};

  EXPECT_EQ(call("plugin:http|fetch_whole", {{"url", base(stub) + "/echo"}}),
            std::make_pair(false, nlohmann::ordered_json("url not allowed by the scope")));
  EXPECT_FALSE(call("plugin:http|fetch_whole", {{"url", base(stub, "localhost") + "/away"}}).first);

  const auto whole = call("plugin:http|fetch_whole", {{"url", base(stub, "localhost") + "/echo"},
                                                      {"method", "POST"},
                                                      {"headers", {{"Content-Type", "application/json"}}},
                                                      {"body", "eyJhIjoxfQ=="}});  // {"a":1}
  ASSERT_TRUE(whole.first) << whole.second;
  EXPECT_EQ(whole.second["status"], 201);
  EXPECT_EQ(whole.second["statusText"], "Created");
  EXPECT_NE(whole.second["headers"].dump().find(R"(["X-Reply","yes"])"), std::string::npos);
  EXPECT_EQ(whole.second["body"], "AQJib2R5");                                              // "\x01\x02body"
  EXPECT_FALSE(call("plugin:http|fetch_read_body", {{"rid", whole.second["rid"]}}).first);  // nothing kept
}

std::size_t entries_in(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return condition();
}

// An endpoint that never answers, and more requests to it than the process connects at once: one thread
// carries them all, the cap holds the connections, a request beyond it still ends at its own time limit
// (on time: the thread wakes for it, not at its next look round), and quitting answers every one.
TEST(HttpFacility, ManyRequestsToAHungEndpointHoldOneThreadAndBoundedConnections) {
  HttpStub hung([](const std::string&, int) { return std::nullopt; });
  const auto url = base(hung, "localhost") + "/";
  auto http = std::make_unique<HttpFacility>();
  FacilityRouter router(main_window_authority());
  http->register_commands(router);
  PageCalls call{router};
  const std::size_t threads_before = entries_in("/proc/self/task");
  const std::size_t descriptors_before = entries_in("/proc/self/fd");

  const auto cap = static_cast<std::size_t>(HttpTransfers::kConnectionsInAll);
  std::vector<std::future<std::pair<bool, nlohmann::ordered_json>>> sent;
  for (std::size_t i = 0; i < cap + 4; ++i) {
    const auto rid = call("plugin:http|fetch", {{"url", url}});
    ASSERT_TRUE(rid.first) << rid.second;
    sent.push_back(call.start("plugin:http|fetch_send", {{"rid", rid.second}}));
  }
  ASSERT_TRUE(eventually([&] { return hung.requests().size() >= cap; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // room for any further connection
  EXPECT_EQ(hung.requests().size(), cap);
  EXPECT_LE(entries_in("/proc/self/task"), threads_before + 1);  // a name lookup may still be ending
  // Each connection is a descriptor here and one the stub holds.
  EXPECT_LE(entries_in("/proc/self/fd"), descriptors_before + 2 * cap + 2);

  // Limits of odd lengths, so that one of them falls between libcurl's whole milliseconds.
  for (const int limit_ms : {150, 201, 233}) {
    const auto queued = call("plugin:http|fetch", {{"url", url}, {"timeoutMs", limit_ms}});
    ASSERT_TRUE(queued.first) << queued.second;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(call("plugin:http|fetch_send", {{"rid", queued.second}}),
              std::make_pair(false, nlohmann::ordered_json("request timed out")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(limit_ms + 600))
        << limit_ms;
  }

  http.reset();  // the program quits
  for (auto& answer : sent) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(answer.get(), std::make_pair(false, nlohmann::ordered_json("request cancelled")));
  }
}

// Six requests held by a hung endpoint, as many as a browser gives one host: the office's next answers
// come at once all the same, each request on a connection of its own when none is free.
TEST(HttpFacility, RequestsAfterHungOnesToTheSameHostDoNotWaitForTheirConnections) {
  using Answer = test::KeepAliveStub::Answer;
  test::KeepAliveStub office([](const std::string& line, int) {
    return line.starts_with("GET /hung ") ? Answer::Hold : Answer::Reply;
  });
  const auto url = "http://localhost:" + std::to_string(office.port());
  auto http = std::make_unique<HttpFacility>();
  FacilityRouter router(main_window_authority());
  http->register_commands(router);
  PageCalls call{router};

  std::vector<std::future<std::pair<bool, nlohmann::ordered_json>>> hung;
  for (int i = 0; i < 6; ++i) hung.push_back(call.start("plugin:http|fetch_whole", {{"url", url + "/hung"}}));
  ASSERT_TRUE(eventually([&] { return office.request_lines().size() == 6; }));

  std::vector<std::future<std::pair<bool, nlohmann::ordered_json>>> after;
  for (int i = 0; i < 3; ++i)
    after.push_back(call.start("plugin:http|fetch_whole", {{"url", url + "/poll"}, {"timeoutMs", 5'000}}));
  for (auto& answer : after) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(8)), std::future_status::ready);
    const auto [ok, value] = answer.get();
    ASSERT_TRUE(ok) << value;
    EXPECT_EQ(value["status"], 200);
  }
  for (auto& answer : hung)
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  http.reset();
  for (auto& answer : hung) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(answer.get().first);
  }
}

TEST(HttpFacility, SequentialRequestsToOneHostShareOneConnection) {
  test::KeepAliveStub office;
  HttpFacility http;
  FacilityRouter router(main_window_authority());
  http.register_commands(router);
  PageCalls call{router};
  for (int i = 0; i < 3; ++i) {
    const auto rid =
        call("plugin:http|fetch", {{"url", "http://localhost:" + std::to_string(office.port()) + "/poll"}});
    ASSERT_TRUE(rid.first) << rid.second;
    const auto head = call("plugin:http|fetch_send", {{"rid", rid.second}});
    ASSERT_TRUE(head.first) << head.second;
    EXPECT_EQ(call("plugin:http|fetch_read_body", {{"rid", head.second["rid"]}}),
              std::make_pair(true, nlohmann::ordered_json("e30=")));  // {}
  }
  EXPECT_EQ(office.request_lines().size(), 3u);
  EXPECT_EQ(office.accepted(), 1);
}

}  // namespace
}  // namespace durnavel::shell
