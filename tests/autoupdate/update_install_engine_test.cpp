// Installing an update against the real syncthing: the engine is shut down through its REST API before the
// install, started again when the install fails; and against a stand-in that ignores the shutdown request.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "autoupdate/update_install.hpp"
#include "autoupdate/update_trial_file.hpp"
#include "autoupdate/updater_context.hpp"
#include "base/failure.hpp"
#include "support/files.hpp"
#include "support/http_stub.hpp"
#include "support/instant_clock.hpp"
#include "support/syncthing_harness.hpp"
#include "support/tar_builder.hpp"

namespace durnavel::autoupdate {
namespace {

namespace fs = std::filesystem;
using test::AppEngineHarness;

class UpdateInstall : public ::testing::Test {
 protected:
  AppEngineHarness h;
  fs::path root = h.root() / "install";
  fs::path marker = h.root() / "data" / "relaunch.json";
  std::vector<std::pair<std::string, int>> started;  // (previous version, old pid) of each hand-over

  UpdateInstall() {
    h.shell.set_paths({h.root() / "data", h.root() / "logs"});
    // The running version's program, as the trial record only names versions that hold one.
    test::write_file(root / "versions" / "0.11.1" / shell::kExecutableName, "#!/bin/sh\n");
    fs::create_directory_symlink("versions/0.11.1", root / "current");
    auto context = std::make_shared<UpdaterContext>();
    context->installation = [this] { return shell::InstallLayout{root, "0.11.1"}; };
    context->start_new_version = [this](const shell::InstallLayout&, const std::string& previous, int pid) {
      started.emplace_back(previous, pid);
    };
    h.app.state().manage(context);
  }

  std::shared_ptr<syncthing::SyncthingManager> running_engine() {
    auto manager = h.manager();
    h.run(manager->ensure_running(h.runtime));
    return manager;
  }
  std::optional<std::string> install(PackageBytes package) {
    return h.run(install_update(h.app, {"0.11.1", "0.11.2"}, std::move(package)));
  }
  std::size_t lines(const std::string& text) const { return h.log_lines(text).size(); }
};

TEST_F(UpdateInstall, ShutsTheRealEngineDownAndHandsOverToTheNewVersion) {
  const auto manager = running_engine();
  const auto port = manager->gui_port();
  EXPECT_EQ(install(test::program_package("exit 0")), std::nullopt);

  EXPECT_EQ(lines(fmt::format("update: syncthing at port {}: running", port)), 1u);
  EXPECT_EQ(lines("update: asked syncthing to shut down: Ok(Object {\"ok\": String(\"shutting down\")})"),
            1u);
  EXPECT_EQ(lines("update: syncthing stopped"), 1u);
  EXPECT_EQ(lines("update: installing"), 1u);
  EXPECT_TRUE(test::eventually([&] { return h.engine_processes().empty(); }));
  EXPECT_EQ(manager->gui_port(), 0);

  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.2");
  EXPECT_EQ(started, (decltype(started){{"0.11.1", static_cast<int>(::getpid())}}));
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 0})) << "on trial until it works";
  EXPECT_TRUE(test::read_file(marker).starts_with("{\"visible\":false,\"at\":"))
      << "the marker stays for the new version";
  EXPECT_EQ(h.shell.exit_code(), 0);
}

// A package refused for its contents is refused before anything stops: the engine runs on untouched.
TEST_F(UpdateInstall, ARefusedPackageStopsNothing) {
  const auto manager = running_engine();
  const auto port = manager->gui_port();
  const auto engines = h.engine_processes();
  const auto failure = install({'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'r'});
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->starts_with("install: unreadable package")) << *failure;
  EXPECT_EQ(lines("update: install failed: " + *failure), 1u);
  EXPECT_EQ(lines("update: syncthing"), 0u);
  EXPECT_EQ(lines("update: installing"), 0u);
  EXPECT_EQ(h.engine_processes(), engines);
  EXPECT_EQ(manager->gui_port(), port);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.1");
}

TEST_F(UpdateInstall, AFailedInstallRemovesTheMarkerAndStartsTheEngineAgain) {
  const auto manager = running_engine();
  auto context = h.app.state().try_get<UpdaterContext>();
  context->start_new_version = [](const shell::InstallLayout&, const std::string&, int) {
    throw Failure("install: start the new version: No such file or directory");
  };
  const auto failure = install(test::program_package("exit 0"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "install: start the new version: No such file or directory");
  EXPECT_EQ(lines("update: install failed: " + *failure), 1u);
  EXPECT_EQ(lines("update: syncthing stopped"), 1u);

  EXPECT_FALSE(fs::exists(marker));
  EXPECT_NO_THROW(h.run(manager->ping(std::chrono::seconds(5)))) << "the engine answers again";
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.1");
  EXPECT_EQ(read_trial_record(root), std::nullopt);
  EXPECT_FALSE(h.shell.exit_code());
  // The install says no more than its own lines.
  const std::string allowed[] = {"update: syncthing at port ",
                                 "update: asked syncthing to shut down: ", "update: syncthing stopped",
                                 "update: installing", "update: install failed: "};
  for (const auto& line : h.log_lines("update")) {
    EXPECT_TRUE(std::any_of(std::begin(allowed), std::end(allowed), [&](const std::string& a) {
      return line.find(a) != std::string::npos;
    })) << line;
  }
}

// After a failed install the engine's restart is tried; when it fails too, the install's own failure is
// all that is heard of it.
TEST_F(UpdateInstall, AFailedRestartOfTheEngineAddsNoLineOfItsOwn) {
  syncthing::SyncthingManager::Options options;
  options.locate_engine = [] { return std::filesystem::path("/nonexistent/syncthing"); };
  h.manager(h.root() / "unstartable", std::move(options));
  h.app.state().try_get<UpdaterContext>()->start_new_version = [](const shell::InstallLayout&,
                                                                  const std::string&, int) {
    throw Failure("install: start the new version: No such file or directory");
  };
  EXPECT_EQ(install(test::program_package("exit 0")),
            "install: start the new version: No such file or directory");
  EXPECT_EQ(lines("update: install failed: install: start the new version"), 1u);
  EXPECT_EQ(lines("syncthing again"), 0u);
  EXPECT_EQ(lines("update: syncthing at port 0: no port recorded"), 1u);
}

TEST_F(UpdateInstall, AnEngineThatIgnoresTheRequestIsPingedFortyTimesThenStopped) {
  test::HttpStub engine([](const std::string& request, int) -> std::optional<std::string> {
    const bool shutdown = request.starts_with("POST /rest/system/shutdown");
    return test::HttpStub::response(200, "OK", shutdown ? R"({"ok":"shutting down"})" : R"({"ping":"pong"})",
                                    "Content-Type: application/json\r\n");
  });
  const auto manager = test::manager_with_port(h.root() / "stub-home", engine.port());
  test::InstantClock time;
  const auto before = time.now;
  h.run(shutdown_for_update(*manager, time.clock()));

  const auto requests = engine.requests();
  ASSERT_EQ(requests.size(), 42u);
  EXPECT_TRUE(requests[0].starts_with("GET /rest/system/ping"));
  EXPECT_TRUE(requests[1].starts_with("POST /rest/system/shutdown"));
  for (std::size_t i = 2; i < requests.size(); ++i)
    EXPECT_TRUE(requests[i].starts_with("GET /rest/system/ping"));
  EXPECT_EQ(lines("update: syncthing still answering after 10 s"), 1u);
  EXPECT_EQ(time.now - before, std::chrono::milliseconds(40 * 250 + 500));
  EXPECT_EQ(manager->gui_port(), 0) << "stopped anyway";
}

TEST_F(UpdateInstall, WithoutARecordedPortNothingIsAskedAndTheInstallGoesOn) {
  const auto manager = h.manager();
  test::InstantClock time;
  const auto before = time.now;
  h.run(shutdown_for_update(*manager, time.clock()));
  EXPECT_EQ(lines("update: syncthing at port 0: no port recorded"), 1u);
  EXPECT_EQ(lines("update: asked syncthing"), 0u);
  EXPECT_EQ(time.now - before, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace durnavel::autoupdate
