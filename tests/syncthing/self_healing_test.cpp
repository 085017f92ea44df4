// The self-healing request and the non-restarting GET against stand-in replies (no engine): what heals,
// what does not, and what a process that never ran ensure_running answers.
#include <gtest/gtest.h>

#include <fstream>

#include "base/failure.hpp"
#include "support/http_stub.hpp"
#include "support/log_capture.hpp"
#include "support/program_runtime.hpp"
#include "support/run_task.hpp"
#include "support/syncthing_harness.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel::syncthing {
namespace {

using test::HttpStub;

constexpr const char* kHealLine = "syncthing is not answering; restarting the sidecar";

class SelfHealingTest : public ::testing::Test {
 protected:
  std::shared_ptr<SyncthingManager> manager_on(std::uint16_t port) {
    return test::manager_with_port(dir.path() / "syncthing", port);
  }
  std::string failure_of(Task<Json> task) { return test::failure_of(runtime, std::move(task)); }

  std::size_t heal_lines() const { return log.lines_with(kHealLine).size(); }

  static std::string first_line(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
  }

  test::TempDir dir;
  test::LogCapture log;
  Runtime runtime = test::program_runtime();
};

TEST_F(SelfHealingTest, BeforeAnyEnsureRunningNothingIsStartedAndThePageIsTold) {
  // An engine of an earlier run still answers on the recorded port; this process has loaded nothing yet.
  HttpStub earlier([](const std::string&, int) { return HttpStub::response(200, "OK", R"({"myID":"X"})"); });
  write_file(dir.path() / ".gui-port", std::to_string(earlier.port()));
  SyncthingManager manager(dir.path());
  EXPECT_EQ(failure_of(manager.request_with_restart(Method::Get, "/rest/system/status")),
            "Syncthing no s’ha iniciat mai en aquesta sessió");
  EXPECT_EQ(heal_lines(), 0u) << "nothing restarts, so no restart is announced";
  EXPECT_EQ(log.lines_with("syncthing has never been started in this session").size(), 1u);
  EXPECT_TRUE(earlier.requests().empty());
  EXPECT_EQ(failure_of(manager.get_if_running("/rest/system/status")), "syncthing unreachable: not started");
}

TEST_F(SelfHealingTest, AnswersOtherThanNoResponseAreReturnedWithoutAProbe) {
  for (const auto& [reply, failure] : std::vector<std::pair<std::string, std::string>>{
           {HttpStub::response(403, "Forbidden", ""), "syncthing returned 403 Forbidden"},
           {HttpStub::response(500, "Internal Server Error", ""),
            "syncthing returned 500 Internal Server Error"},
           {HttpStub::response(200, "OK", "nope"), "parse syncthing response: "},
           {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n[",
            "error reading response body: partial message"}}) {
    HttpStub stub([&](const std::string&, int) { return reply; });
    auto manager = manager_on(stub.port());
    EXPECT_TRUE(failure_of(manager->request_with_restart(Method::Get, "/rest/db/status?folder=a"))
                    .starts_with(failure));
    EXPECT_EQ(stub.requests().size(), 1u) << failure;
  }
  EXPECT_EQ(heal_lines(), 0u);
}

TEST_F(SelfHealingTest, AReadThatGotNoAnswerFromAnEngineThatAnswersTheProbeIsAskedOnceMore) {
  HttpStub stub([](const std::string&, int index) -> std::optional<std::string> {
    if (index == 0) return "";  // closed before answering
    if (index == 1) return HttpStub::response(200, "OK", R"({"ping":"pong"})");
    return HttpStub::response(200, "OK", R"({"done":true})");
  });
  auto manager = manager_on(stub.port());
  const Json value =
      test::run_task(runtime, manager->request_with_restart(Method::Get, "/rest/db/status?folder=a"));
  EXPECT_EQ(value, (Json{{"done", true}}));
  const auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(first_line(requests[0]), "GET /rest/db/status?folder=a HTTP/1.1");
  EXPECT_EQ(first_line(requests[1]), "GET /rest/system/ping HTTP/1.1");
  EXPECT_EQ(first_line(requests[2]), "GET /rest/db/status?folder=a HTTP/1.1");
  EXPECT_EQ(heal_lines(), 0u);
}

// A slow engine may apply a write after its time ran out, or have applied it before the connection broke:
// a write that went out and got no answer is reported, never sent a second time, whatever the probe says.
TEST_F(SelfHealingTest, AWriteThatGotNoAnswerIsSentExactlyOnce) {
  struct Case {
    const char* name;
    std::optional<std::string> write_answer;  // nullopt: held past the limit
  };
  for (const auto& [name, write_answer] :
       std::vector<Case>{{"held past its limit", std::nullopt}, {"closed unanswered", std::string()}}) {
    for (const auto method : {Method::Post, Method::Put, Method::Patch, Method::Delete}) {
      HttpStub stub([&](const std::string& request, int) -> std::optional<std::string> {
        if (request.starts_with("GET /rest/system/ping "))
          return HttpStub::response(200, "OK", R"({"ping":"pong"})");
        if (request.starts_with("GET ")) return HttpStub::response(200, "OK", "{}");
        return write_answer;
      });
      auto manager = manager_on(stub.port());
      const auto failure = test::failure_caught(
          runtime, manager->request_with_restart(method, "/rest/config/folders/f", Json{{"paused", true}},
                                                 std::chrono::milliseconds(300)));
      ASSERT_TRUE(failure) << name;
      EXPECT_EQ(failure->kind(), FailureKind::EngineUnreachable) << name << ": " << failure->text();
      std::size_t writes = 0;
      std::size_t probes = 0;
      for (const auto& request : stub.requests()) {
        if (first_line(request).find("/rest/config/folders/f ") != std::string::npos) ++writes;
        if (request.starts_with("GET /rest/system/ping ")) ++probes;
      }
      EXPECT_EQ(writes, 1u) << name;
      EXPECT_EQ(probes, 1u) << name << ": the engine is still probed, so the next call finds it healed";
    }
  }
  EXPECT_EQ(heal_lines(), 0u);
}

TEST_F(SelfHealingTest, TheRepeatedCallNeverHealsAgain) {
  HttpStub stub([](const std::string&, int index) -> std::optional<std::string> {
    if (index == 1) return HttpStub::response(200, "OK", R"({"ping":"pong"})");
    return "";
  });
  auto manager = manager_on(stub.port());
  EXPECT_EQ(failure_of(manager->request_with_restart(Method::Get, "/rest/events?since=0")),
            "syncthing unreachable: end of stream");
  EXPECT_EQ(stub.requests().size(), 3u);
}

}  // namespace
}  // namespace durnavel::syncthing
