// End to end in a temporary installation root: 0.11.1 installed for the user finds 0.11.2 on a local signed
// feed, the window is closed, and the update is installed: the engine is shut down, the new version starts
// once the old process has ended, and the engine's configuration and the user's folder are intact. A
// signed but broken package leaves the old version in place and the engine running.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "autoupdate/auto_update.hpp"
#include "autoupdate/check_for_update.hpp"
#include "autoupdate/update_install.hpp"
#include "autoupdate/updater_context.hpp"
#include "autoupdate/user_install.hpp"
#include "support/files.hpp"
#include "support/http_stub.hpp"
#include "support/minisign_signer.hpp"
#include "support/syncthing_harness.hpp"
#include "support/tar_builder.hpp"
#include "support/waiting_process.hpp"
#include "window/main_window.hpp"

namespace durnavel::autoupdate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using syncthing::Json;
using syncthing::Method;

class UpdateEndToEnd : public ::testing::Test {
 protected:
  test::AppEngineHarness h;
  test::MinisignSigner signer;
  fs::path root = h.root() / "home/.local/share/durnavel-sync";
  fs::path ran = h.root() / "ran";
  fs::path companies = h.root() / "companies";
  std::string package;
  test::WaitingProcess old;
  test::HttpStub feed{[this](const std::string& request, int) -> std::optional<std::string> {
    if (request.starts_with("GET /pkg")) return test::HttpStub::response(200, "OK", package);
    const nlohmann::json manifest = {
        {"version", "0.11.2"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", fmt::format("http://127.0.0.1:{}/pkg", feed.port())},
            {"size", package.size()},
            {"signature",
             signer.sign({reinterpret_cast<const unsigned char*>(package.data()), package.size()},
                         signed_label("0.11.2", "linux-x86_64"))}}}}}};
    return test::HttpStub::response(200, "OK", manifest.dump());
  }};

  UpdateEndToEnd() {
    h.shell.set_paths({h.root() / "data", h.root() / "logs"});
    h.config.version = "0.11.1";
    h.config.updater.pubkey = signer.configured_public_key();
    h.config.updater.endpoints = {fmt::format("http://127.0.0.1:{}/latest.json", feed.port())};

    // The installed 0.11.1, as `--install` leaves it.
    const auto unpacked = h.root() / "unpacked";
    fs::create_directories(unpacked);
    std::ofstream(unpacked / "durnavel-sync") << "#!/bin/sh\necho 0.11.1 >> " << ran << "\n";
    fs::permissions(unpacked / "durnavel-sync", fs::perms::owner_all);
    install_from_folder(unpacked, root, "0.11.1", h.root() / "home/.local/bin", h.root() / "home/apps");

    auto context = std::make_shared<UpdaterContext>(product_updater_context());
    context->fetch.allow_loopback_http = true;
    context->installation = [this] { return updatable_installation(root / "versions/0.11.1/durnavel-sync"); };
    context->start_new_version = [this](const shell::InstallLayout& layout, const std::string& previous,
                                        int) { start_after_exit(layout, previous, old.pid); };
    h.app.state().manage(context);
    h.app.state().manage(std::make_shared<PendingUpdateSlot>());
    window::set_install_pending(install_pending);
  }
  ~UpdateEndToEnd() override { window::set_install_pending({}); }

  // The engine with the companies folder, and a file in it.
  std::shared_ptr<syncthing::SyncthingManager> engine_with_folder() {
    auto manager = h.manager();
    h.run(manager->ensure_running(h.runtime));
    fs::create_directories(companies / "Client A");
    std::ofstream(companies / "Client A/invoice.pdf") << "%PDF";
    h.run(manager->request(Method::Put, "/rest/config/folders/companies",
                           Json{{"id", "companies"}, {"path", companies.string()}}));
    return manager;
  }

  void download_then_close_the_window() {
    auto found = h.run(check_and_download(h.app));
    ASSERT_TRUE(found);
    store_pending_update(h.app, std::move(found->update), std::move(found->package));
    window::hide_main(h.app);
  }
};

TEST_F(UpdateEndToEnd, ClosingTheWindowInstallsTheNewVersionWhichStartsAfterTheOldOne) {
  const auto manager = engine_with_folder();
  const auto bytes = test::program_package("echo 0.11.2 >> " + ran.string());
  package.assign(bytes.begin(), bytes.end());

  download_then_close_the_window();
  ASSERT_TRUE(test::eventually([&] { return h.shell.exit_code().has_value(); }));
  EXPECT_EQ(h.shell.exit_code(), 0);
  EXPECT_TRUE(test::eventually([&] { return h.engine_processes().empty(); })) << "the engine was stopped";
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.2");
  EXPECT_FALSE(fs::exists(ran)) << "the new version waits for the old process";

  old.end();
  ASSERT_TRUE(test::eventually([&] { return fs::exists(ran); }, 5000ms));
  EXPECT_EQ(test::read_file(ran), "0.11.2\n");
  EXPECT_TRUE(fs::exists(root / "versions/0.11.1/durnavel-sync"));
  EXPECT_EQ(test::read_file(companies / "Client A/invoice.pdf"), "%PDF");
  // The next start finds its engine as it was left: started again on the same home, same folder.
  h.run(manager->ensure_running(h.runtime));
  EXPECT_EQ(h.run(manager->request(Method::Get, "/rest/config/folders/companies")).at("path"),
            companies.string());
}

TEST_F(UpdateEndToEnd, ASignedButBrokenPackageLeavesTheOldVersionAndTheEngineRunning) {
  const auto manager = engine_with_folder();
  const auto bytes = test::tar_gz({{"README", test::TarEntry::Kind::File, "no program here"}});
  package.assign(bytes.begin(), bytes.end());

  download_then_close_the_window();
  ASSERT_TRUE(test::eventually([&] { return h.log_lines("update: install failed:").size() == 2; }));
  EXPECT_FALSE(h.shell.exit_code());
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.1");
  EXPECT_FALSE(fs::exists(root / "versions/0.11.2"));
  EXPECT_FALSE(fs::exists(h.root() / "data/relaunch.json"));
  EXPECT_NO_THROW(h.run(manager->ping(5s))) << "the engine runs on";
  EXPECT_EQ(h.run(manager->request(Method::Get, "/rest/config/folders/companies")).at("path"),
            companies.string());
  EXPECT_EQ(test::read_file(companies / "Client A/invoice.pdf"), "%PDF");
}

}  // namespace
}  // namespace durnavel::autoupdate
