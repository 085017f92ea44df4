// The configuration file locked down before a start, as text: options set or added, the panel's access
// replaced, everything else left as it was.
#include "syncthing/engine_lockdown.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "syncthing/credential_files.hpp"

namespace durnavel::syncthing {
namespace {

const std::string kConfig = R"(<configuration version="35">
    <gui enabled="true" tls="false" debugging="false">
        <address>127.0.0.1:8384</address>
        <apikey>theEnginesOwnKey</apikey>
        <theme>default</theme>
    </gui>
    <options>
        <listenAddress>default</listenAddress>
        <globalAnnounceEnabled>true</globalAnnounceEnabled>
        <localAnnounceEnabled>true</localAnnounceEnabled>
        <relaysEnabled>true</relaysEnabled>
        <natEnabled>true</natEnabled>
        <urAccepted>0</urAccepted>
        <autoUpgradeIntervalH>12</autoUpgradeIntervalH>
    </options>
</configuration>
)";

TEST(EngineLockdown, OptionsAndPanelAccessAreSetOrAddedAndNothingElseChanges) {
  const auto locked = locked_down_config(kConfig, {"our-key", "user", "$2b$10$hash"});
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"options", "globalAnnounceEnabled", "false"},
      {"options", "localAnnounceEnabled", "false"},
      {"options", "relaysEnabled", "false"},
      {"options", "natEnabled", "false"},
      {"options", "urAccepted", "-1"},
      {"options", "autoUpgradeIntervalH", "0"},
      {"options", "crashReportingEnabled", "false"},  // absent before: added
      {"options", "startBrowser", "false"},
      {"gui", "apikey", "our-key"},
      {"gui", "user", "user"},
      {"gui", "password", "$2b$10$hash"},
      {"options", "listenAddress", "default"},
      {"gui", "address", "127.0.0.1:8384"},
  };
  for (const auto& [section, name, value] : expected) {
    EXPECT_EQ(config_value(locked, section, name), value) << section << "/" << name;
  }
  EXPECT_EQ(locked.find("theEnginesOwnKey"), std::string::npos) << "no second valid key is left";
  EXPECT_EQ(locked_down_config(locked, {"our-key", "user", "$2b$10$hash"}), locked)
      << "a second pass changes nothing";
}

// The push after a start is left out only when the engine already holds every locked value as it is.
TEST(EngineLockdown, OptionsCountAsLockedOnlyWhenEveryValueMatches) {
  const auto locked = locked_options_body();
  auto with_more = locked;
  with_more["maxSendKbps"] = 0;  // options we do not lock do not matter
  EXPECT_TRUE(options_are_locked(locked));
  EXPECT_TRUE(options_are_locked(with_more));

  auto relays_on = locked;
  relays_on["relaysEnabled"] = true;
  auto missing = locked;
  missing.erase("urAccepted");
  auto as_text = locked;
  as_text["urAccepted"] = "-1";  // a value of another type is not the locked one
  for (const auto& options : {relays_on, missing, as_text, nlohmann::json::array(), nlohmann::json()}) {
    EXPECT_FALSE(options_are_locked(options)) << options.dump();
  }
}

TEST(EngineLockdown, AConfigurationWithoutItsSectionsIsRefused) {
  for (const std::string xml :
       {"<configuration></configuration>", "<configuration><gui></gui></configuration>"}) {
    EXPECT_THROW(locked_down_config(xml, {"k", "u", "p"}), Failure) << xml;
  }
}

TEST(EngineLockdown, APasswordHashIsKeptWhileItMatchesAndRemadeOtherwise) {
  const auto hash = gui_password_hash("secret", "");
  EXPECT_TRUE(hash.starts_with("$2b$04$")) << hash;
  EXPECT_EQ(gui_password_hash("secret", hash), hash);
  // A hash of the same password at a higher cost (made by an earlier version) is made again at ours.
  const std::string costly = "$2b$10$ox.RrKxpEjPi9prETf4cp.UWwJBQkguxgUM58Xmvo89ReAaA/wkSa";
  const auto remade = gui_password_hash("secret", costly);
  EXPECT_TRUE(remade.starts_with("$2b$04$")) << remade;
  EXPECT_EQ(gui_password_hash("secret", remade), remade);
  const auto other = gui_password_hash("another", hash);
  EXPECT_NE(other, hash);
  EXPECT_EQ(gui_password_hash("another", other), other);
}

}  // namespace
}  // namespace durnavel::syncthing
