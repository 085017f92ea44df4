// Checks against a local signed feed on loopback (keys made at test time): what is offered, what is refused,
// and the page's update_now. One case speaks HTTPS with a certificate made at test time.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "autoupdate/check_for_update.hpp"
#include "autoupdate/release_manifest.hpp"
#include "autoupdate/update_commands.hpp"
#include "autoupdate/update_install.hpp"
#include "autoupdate/updater_context.hpp"
#include "base/failure.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/files.hpp"
#include "support/http_stub.hpp"
#include "support/log_capture.hpp"
#include "support/minisign_signer.hpp"
#include "support/program_runtime.hpp"
#include "support/run_task.hpp"
#include "support/syncthing_harness.hpp"
#include "support/tar_builder.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/free_port.hpp"
#include "window/main_window.hpp"
#include "window/window_state.hpp"

namespace durnavel::autoupdate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::span<const unsigned char> bytes_of(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// What the local feed serves: a manifest at /latest.json and the package at /pkg.
struct Feed {
  std::string version = "0.11.2";
  std::string package = std::string(3000, 'p');
  std::optional<std::uint64_t> announced;  // the size in the manifest; the package's own when unset
  std::string signature;                   // a good signature when empty
  std::string platform = "linux-x86_64";
  std::string package_url;  // the stub's /pkg when empty
  bool stall = false;       // never answer the package request
  bool drip = false;        // send the package a byte at a time
  std::string label;        // the signature's trusted comment; the version's and platform's when empty
};

class UpdateFeed : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::LogCapture log;
  shell::FakeShell shell{{dir.path() / "data", dir.path() / "logs"}};
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app{shell, runtime, config};
  test::MinisignSigner signer;
  std::shared_ptr<UpdaterContext> context = std::make_shared<UpdaterContext>();
  Feed feed;
  fs::path root = dir.path() / "install";
  std::vector<std::string> handed_over;
  test::HttpStub stub{[this](const std::string& request, int) { return serve(request); }};

  UpdateFeed() {
    config.version = "0.11.1";
    config.updater.pubkey = signer.configured_public_key();
    config.updater.endpoints = {url("/latest.json")};
    fs::create_directories(root / "versions" / "0.11.1");
    fs::create_directory_symlink("versions/0.11.1", root / "current");
    context->check = check_and_download;
    context->fetch.allow_loopback_http = true;
    context->feed_limits.stall = 2s;
    context->package_limits.stall = 2s;
    context->installation = [this] { return shell::InstallLayout{root, "0.11.1"}; };
    context->start_new_version = [this](const shell::InstallLayout&, const std::string& previous, int) {
      handed_over.push_back(previous);
    };
    app.state().manage(context);
    app.state().manage(std::make_shared<PendingUpdateSlot>());
  }
  ~UpdateFeed() override { runtime.stop(); }

  std::string url(const std::string& path) const {
    return fmt::format("http://127.0.0.1:{}{}", stub.port(), path);
  }

  std::string manifest() const {
    nlohmann::json platforms = nlohmann::json::object();
    platforms[feed.platform] = {
        {"url", feed.package_url.empty() ? url("/pkg") : feed.package_url},
        {"size", feed.announced.value_or(feed.package.size())},
        {"signature",
         feed.signature.empty() ? signer.sign(bytes_of(feed.package), label()) : feed.signature}};
    return nlohmann::json{{"version", feed.version}, {"platforms", platforms}}.dump();
  }

  std::string label() const {
    return feed.label.empty() ? signed_label(feed.version, this_platform()) : feed.label;
  }

  std::optional<std::string> serve(const std::string& request) {
    if (request.starts_with("GET /pkg") && feed.drip) {
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(feed.package.size()) + "\r\n\r\n";
      return test::HttpStub::drip(head, feed.package);
    }
    if (request.starts_with("GET /latest.json")) return test::HttpStub::response(200, "OK", manifest());
    if (request.starts_with("GET /pkg") && !feed.stall)
      return test::HttpStub::response(200, "OK", feed.package);
    if (request.starts_with("GET /pkg")) return std::nullopt;
    return test::HttpStub::response(404, "Not Found", "");
  }

  // "none", "update {new} {bytes}" or the failure text.
  std::string check() {
    try {
      const auto found = test::run_task(runtime, check_and_download(app));
      if (!found) return "none";
      EXPECT_EQ(std::string(found->package.begin(), found->package.end()), feed.package);
      return fmt::format("update {} -> {} {}", found->update.current_version, found->update.new_version,
                         found->package.size());
    } catch (const Failure& failure) {
      return failure.what();
    }
  }
};

TEST_F(UpdateFeed, OffersOnlyANewerVerifiedPackageOfTheAnnouncedSize) {
  const test::MinisignSigner stranger;
  context->package_limits.max_bytes = 5000;
  const std::string pkg = url("/pkg");
  const struct {
    const char* name;
    std::function<void(Feed&)> change;
    std::string outcome;
  } cases[] = {
      {"newer", [](Feed&) {}, "update 0.11.1 -> 0.11.2 3000"},
      {"equal", [](Feed& f) { f.version = "0.11.1"; }, "none"},
      {"older", [](Feed& f) { f.version = "0.9.0"; }, "none"},
      {"missing platform", [](Feed& f) { f.platform = "windows-x86_64"; },
       "update feed: no package for linux-x86_64"},
      {"signed by another key", [&](Feed& f) { f.signature = stranger.sign(bytes_of(f.package)); },
       "signature: made with another key"},
      {"bad signature", [&](Feed& f) { f.signature = signer.sign(bytes_of(f.package + "x")); },
       "signature: does not match the package"},
      {"signed as another version (an older release relabelled)",
       [](Feed& f) {
         f.version = "0.11.5";
         f.label = "durnavel-sync 0.11.1 linux-x86_64";
       },
       "signature: the package is signed as \"durnavel-sync 0.11.1 linux-x86_64\", not as \"durnavel-sync "
       "0.11.5 linux-x86_64\""},
      {"signed for another platform", [](Feed& f) { f.label = "durnavel-sync 0.11.2 linux-aarch64"; },
       "signature: the package is signed as \"durnavel-sync 0.11.2 linux-aarch64\", not as \"durnavel-sync "
       "0.11.2 linux-x86_64\""},
      {"signed without a label", [](Feed& f) { f.label = "timestamp:1 file:pkg"; },
       "signature: the package is signed as \"timestamp:1 file:pkg\", not as \"durnavel-sync 0.11.2 "
       "linux-x86_64\""},
      {"a pre-release, for a release build", [](Feed& f) { f.version = "0.11.2-rc.1"; }, "none"},
      {"announced oversize", [](Feed& f) { f.announced = 6000; },
       "update: the package is 6000 bytes, more than the 5000 allowed"},
      {"oversize while downloading", [](Feed& f) { f.announced = 100; },
       "download " + pkg + ": larger than 100 bytes"},
      {"shorter than announced", [](Feed& f) { f.announced = 4000; },
       "update: the package is 3000 bytes, 4000 were announced"},
      {"plain HTTP elsewhere", [](Feed& f) { f.package_url = "http://downloads.example/pkg"; },
       "download http://downloads.example/pkg: only HTTPS addresses are allowed"},
  };
  for (const auto& c : cases) {
    feed = Feed{};
    c.change(feed);
    EXPECT_EQ(check(), c.outcome) << c.name;
  }
  EXPECT_EQ(log.lines_with("update: 0.11.1 -> 0.11.2").size(), 9u) << "once per newer offer";
  EXPECT_EQ(log.lines_with("update: downloaded 3000 bytes").size(), 1u);
}

TEST_F(UpdateFeed, AStalledServerEndsInAFailureNotAHang) {
  feed.stall = true;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(check().starts_with("download " + url("/pkg") + ": ")) << check();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST_F(UpdateFeed, APreReleaseBuildTakesTheNextPreReleases) {
  config.version = "0.11.2-beta.1";
  feed.version = "0.11.2-rc.1";
  EXPECT_EQ(check(), "update 0.11.2-beta.1 -> 0.11.2-rc.1 3000");
}

TEST_F(UpdateFeed, AVersionThatWasRolledBackIsSkippedUntilANewerOneIsOffered) {
  std::ofstream(root / "rolled-back") << "0.11.2\n";
  EXPECT_EQ(check(), "none");
  EXPECT_EQ(check(), "none");
  EXPECT_EQ(log.lines_with("update: 0.11.2 was rolled back; waiting for a newer version").size(), 1u)
      << "said once";
  for (const auto& request : stub.requests()) EXPECT_FALSE(request.starts_with("GET /pkg")) << "downloaded";
  feed.version = "0.11.3";
  EXPECT_EQ(check(), "update 0.11.1 -> 0.11.3 3000");
}

// A feed that drips its package is given up once it is slower than the minimum rate for the stall time,
// and a second check meanwhile starts no second download.
TEST_F(UpdateFeed, ADrippingFeedIsGivenUpAndDownloadsOneAtATime) {
  feed.drip = true;
  context->package_limits.min_rate = 1000;
  context->package_limits.total = 20s;
  const auto started = std::chrono::steady_clock::now();
  auto first = std::async(std::launch::async, [this] { return check(); });
  ASSERT_TRUE(test::eventually([&] { return stub.requests().size() == 2; }, 5000ms));
  EXPECT_EQ(check(), "update: a download is already running");
  EXPECT_TRUE(first.get().starts_with("download " + url("/pkg") + ": ")) << first.get();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(stub.requests().size(), 2u);
}

TEST_F(UpdateFeed, NoKeyOrNoInstallationMeansNoCheckAtAll) {
  config.updater.pubkey = "";
  EXPECT_EQ(check(), "update public key: missing");
  config.updater.pubkey = signer.configured_public_key();
  context->installation = []() -> shell::InstallLayout {
    throw Failure("this build cannot update itself: it is not a per-user installation");
  };
  EXPECT_EQ(check(), "this build cannot update itself: it is not a per-user installation");
  EXPECT_TRUE(stub.requests().empty()) << "the feed was contacted";
}

TEST_F(UpdateFeed, UpdateNowInstallsWhatWaitsWithoutTheFeedAndAnswersTheFeedsOutcomeOtherwise) {
  feed.version = "0.11.1";
  EXPECT_EQ(test::run_task(runtime, update_now(app)), nullptr);
  EXPECT_TRUE(log.lines_with("update: up to date").empty());

  config.updater.endpoints = {"http://127.0.0.1:1/latest.json"};
  EXPECT_TRUE(
      test::failure_of(runtime, update_now(app)).starts_with("download http://127.0.0.1:1/latest.json: "));
  EXPECT_TRUE(log.lines_with("update").empty()) << "update_now logs nothing of a check that finds nothing";

  const auto requests = stub.requests().size();
  store_pending_update(app, {"0.11.1", "0.11.2"}, test::program_package("exit 0"));
  EXPECT_EQ(test::run_task(runtime, update_now(app)), nullptr);
  EXPECT_EQ(stub.requests().size(), requests) << "the waiting update needs no feed";
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.2");
  EXPECT_EQ(handed_over, std::vector<std::string>{"0.11.1"});
  EXPECT_EQ(shell.exit_code(), 0);
}

TEST_F(UpdateFeed, ClosingTheWindowInstallsWhatWaitsEvenWhileTheUserIsBusy) {
  auto state = std::make_shared<window::WindowState>(window::LaunchReason::manual());
  state->ui_busy = true;
  app.state().manage(state);
  window::set_install_pending(install_pending);
  shell.set_visible(true);
  window::hide_main(app);  // nothing waits: nothing happens
  store_pending_update(app, {"0.11.1", "0.11.2"}, test::program_package("exit 0"));
  window::hide_main(app);
  EXPECT_TRUE(test::eventually([&] { return shell.exit_code().has_value(); }, 10000ms));
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.2");
  EXPECT_EQ(handed_over, std::vector<std::string>{"0.11.1"});
  EXPECT_EQ(log.lines_with("update: installing").size(), 1u);
  window::set_install_pending({});
}

TEST_F(UpdateFeed, OneInstallAtATime) {
  std::promise<void> release;
  std::promise<void> reached;
  auto released = release.get_future().share();
  context->start_new_version = [&](const shell::InstallLayout&, const std::string&, int) {
    reached.set_value();
    released.wait();
  };
  auto first =
      test::start_task(runtime, install_update(app, {"0.11.1", "0.11.2"}, test::program_package("exit 0")));
  reached.get_future().wait();
  EXPECT_EQ(
      test::run_task(runtime, install_update(app, {"0.11.1", "0.11.3"}, test::program_package("exit 0"))),
      "update: another install is already running");
  release.set_value();
  EXPECT_EQ(first.get(), std::nullopt);
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.2");
}

TEST_F(UpdateFeed, SpeaksHttpsWithATrustedCertificate) {
  const fs::path site = dir.path() / "site";
  fs::create_directories(site);
  const auto cert = dir.path() / "cert.pem", key = dir.path() / "key.pem";
  ASSERT_EQ(std::system(fmt::format("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                    "-addext subjectAltName=IP:127.0.0.1 -keyout {} -out {} 2>/dev/null",
                                    key.string(), cert.string())
                            .c_str()),
            0);
  const auto port = syncthing::pick_free_port();
  const std::string base = fmt::format("https://127.0.0.1:{}", port);
  feed.package_url = base + "/pkg";
  std::ofstream(site / "pkg", std::ios::binary) << feed.package;
  std::ofstream(site / "latest.json") << manifest();
  // The TLS server serves the site folder's files; it is ended by its id.
  const pid_t server = ::fork();
  if (server == 0) {
    if (::chdir(site.c_str()) != 0) ::_exit(127);
    const std::string accept = fmt::format("127.0.0.1:{}", port);
    ::execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert", cert.c_str(),
             "-key", key.c_str(), "-WWW", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  config.updater.endpoints = {base + "/latest.json"};
  context->fetch.allow_loopback_http = false;

  std::string untrusted;
  test::eventually(
      [&] {
        untrusted = check();
        return untrusted.find("onnect") == std::string::npos;
      },
      10000ms);
  EXPECT_TRUE(untrusted.starts_with("download " + base + "/latest.json: ")) << untrusted;
  EXPECT_TRUE(untrusted.find("certificate") != std::string::npos) << untrusted;

  context->fetch.ca_file = cert.string();
  EXPECT_EQ(check(), "update 0.11.1 -> 0.11.2 3000");
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
}

}  // namespace
}  // namespace durnavel::autoupdate
