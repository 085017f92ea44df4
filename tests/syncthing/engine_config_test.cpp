// Request bodies and reply readings of the configuration operations, and the device identity against
// stand-in replies.
#include "syncthing/engine_config.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "base/percent_encode.hpp"
#include "support/http_stub.hpp"
#include "support/program_runtime.hpp"
#include "support/run_task.hpp"
#include "support/syncthing_harness.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/credential_files.hpp"

namespace durnavel::syncthing {
namespace {

using test::HttpStub;

TEST(EngineConfig, ServerDeviceBodyIsAnIntroducerWithDynamicAddressWhenNoneGiven) {
  EXPECT_EQ(server_device_body("DEV", "Servidor", {}).dump(),
            R"({"addresses":["dynamic"],"deviceID":"DEV","introducer":true,"name":"Servidor"})");
  EXPECT_EQ(server_device_body("DEV", "", {""}).dump(),
            R"({"addresses":[""],"deviceID":"DEV","introducer":true,"name":""})");
  EXPECT_EQ(server_device_body("DEV", "n", {"tcp://b:1", "tcp://a:2", "tcp://b:1"})["addresses"],
            Json({"tcp://b:1", "tcp://a:2", "tcp://b:1"}));
}

TEST(EngineConfig, FolderBodyListsThisDeviceFirstAndNeverPauses) {
  EXPECT_EQ(folder_body("comp-1", " Empreses ", "/home/u/Empreses", "ME", "SERVER").dump(),
            R"({"devices":[{"deviceID":"ME"},{"deviceID":"SERVER"}],"fsWatcherDelayS":1,"id":"comp-1",)"
            R"("ignorePerms":true,"label":" Empreses ","path":"/home/u/Empreses","type":"sendreceive"})");
  EXPECT_EQ(folder_body("f", "l", "p", "SAME", "SAME")["devices"],
            Json::parse(R"([{"deviceID":"SAME"},{"deviceID":"SAME"}])"));
}

TEST(EngineConfig, FoldersThatWouldKeepTheSendersModesAreFound) {
  EXPECT_EQ(folders_keeping_sender_modes(Json::parse(
                R"([{"id":"old","ignorePerms":false},{"id":"new","ignorePerms":true},{"id":"bare"},)"
                R"({"id":"odd","ignorePerms":"yes"},{"ignorePerms":false},7])")),
            (std::vector<std::string>{"old", "bare", "odd"}));
  EXPECT_TRUE(folders_keeping_sender_modes(Json::object()).empty());
}

TEST(EngineConfig, IgnoreRepliesKeepOnlyTheTexts) {
  EXPECT_EQ(
      ignores_from_reply(Json::parse(R"({"ignore": ["*.tmp", 3, null, "", "*.tmp"], "expanded": ["x"]})")),
      (std::vector<std::string>{"*.tmp", "", "*.tmp"}));
  for (const char* reply : {R"({"ignore": null})", R"({})", R"([])", R"({"ignore": "x"})", "null"}) {
    EXPECT_TRUE(ignores_from_reply(Json::parse(reply)).empty()) << reply;
  }
  EXPECT_EQ(ignores_error(Json::parse(R"({"error": "invalid pattern", "ignore": []})")), "invalid pattern");
  for (const char* reply : {R"({"error": null})", R"({"error": ""})", R"({})", "null"}) {
    EXPECT_EQ(ignores_error(Json::parse(reply)), std::nullopt) << reply;
  }
}

TEST(EngineConfig, RefusedPatternIsTheOneTheEngineNamesAsThePageSentIt) {
  const std::string tail = " in ignore file: parse error: unexpected end of input";
  struct Case {
    std::string error;
    std::vector<std::string> patterns;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {R"(invalid pattern "[abc")" + tail, {"*.tmp", "[abc"}, "[abc"},
      // The engine reads lines without their surrounding spaces; the page's own text is named.
      {R"(invalid pattern "a/[x")" + tail, {"ok", "  a/[x\t"}, "  a/[x\t"},
      // A folder line is reported with the ending the engine adds to it.
      {R"(invalid pattern "[q/**")" + tail, {"dir/", "[q/"}, "[q/"},
      {R"(invalid pattern "[q/**")" + tail, {"[q"}, "[q"},
      // Quotes and backslashes come escaped.
      {R"(invalid pattern "x\\[\"")" + tail, {"x\\[\""}, "x\\[\""},
      {R"(invalid pattern "!" in ignore file: parse error: missing pattern)", {"ok", "!"}, "!"},
      {R"(invalid pattern "é[" in ignore file)", {"é["}, "é["},
      // Only a whole quoted pattern counts; an error about an included file names none.
      {R"(invalid pattern "[abcd")" + tail, {"[abc"}, ""},
      {"parse error: failed to load include file /f/nofile: no such file", {"#include nofile"}, ""},
      {"", {"[abc"}, ""},
  };
  for (const auto& [error, patterns, refused] : cases)
    EXPECT_EQ(refused_pattern(error, patterns), refused) << error;
}

TEST(EngineConfig, IdsTheEngineGeneratesGoOutUnchangedOthersEncoded) {
  EXPECT_EQ(encode_id("MFZWI3D-BONSGYC-YLTMRWG-C43ENR5-QXGZDMM-FZWI3DP-BONSGYY-LTMRWAD"),
            "MFZWI3D-BONSGYC-YLTMRWG-C43ENR5-QXGZDMM-FZWI3DP-BONSGYY-LTMRWAD");
  EXPECT_EQ(encode_id("abcde-12345"), "abcde-12345");
  EXPECT_EQ(encode_id("a&folder=b"), "a%26folder%3Db");
  EXPECT_EQ(encode_id("x?y#z"), "x%3Fy%23z");
  EXPECT_EQ(encode_id("../devices/X"), "%2E%2E%2Fdevices%2FX");
  EXPECT_EQ(encode_id("es p\xC3\xA0%"), "es%20p%C3%A0%25");
}

class DeviceIdentityTest : public ::testing::Test {
 protected:
  std::shared_ptr<SyncthingManager> manager_on(std::uint16_t port) {
    return test::manager_with_port(dir.path(), port);
  }
  std::string failure_of(Task<void> task) { return test::failure_of(runtime, std::move(task)); }
  test::TempDir dir;
  Runtime runtime = test::program_runtime();
};

TEST_F(DeviceIdentityTest, StatusWithoutATextMyIdFailsAndNothingIsChanged) {
  for (const char* status : {R"({"myID": 5})", R"({"myID": null})", R"({"uptime": 3})", R"([])"}) {
    HttpStub stub([&](const std::string&, int) { return HttpStub::response(200, "OK", status); });
    auto manager = manager_on(stub.port());
    EXPECT_EQ(failure_of([&]() -> Task<void> { co_await my_id(*manager); }()),
              "myID missing from system status");
    EXPECT_EQ(failure_of(set_device_name(*manager, "nom")), "myID missing from system status");
    EXPECT_EQ(failure_of(upsert_folder(*manager, "f", "l", "/p", "S")), "myID missing from system status");
    for (const auto& request : stub.requests())
      EXPECT_TRUE(request.starts_with("GET /rest/system/status ")) << request;
  }
}

TEST_F(DeviceIdentityTest, DeviceNameIsSentAsGivenToThisDevice) {
  HttpStub stub([](const std::string& request, int) {
    return request.starts_with("GET") ? HttpStub::response(200, "OK", R"({"myID": "ME-1"})")
                                      : HttpStub::response(200, "OK", "{}");
  });
  auto manager = manager_on(stub.port());
  test::run_task(runtime, set_device_name(*manager, "  Oficina  "));
  const auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[1].starts_with("PATCH /rest/config/devices/ME-1 HTTP/1.1")) << requests[1];
  EXPECT_TRUE(requests[1].ends_with(R"({"name":"  Oficina  "})")) << requests[1];
}

}  // namespace
}  // namespace durnavel::syncthing
