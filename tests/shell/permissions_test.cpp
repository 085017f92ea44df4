// The permission check of the page's facility commands and the URL scope of the HTTP client.
#include "config/permissions.hpp"

#include <gtest/gtest.h>

#include "shell/facility_router.hpp"
#include "shell/permission_authority.hpp"
#include "shell/url_pattern.hpp"

namespace durnavel::shell {
namespace {

const Caller kMainPage{"main", "main", true};

TEST(Permissions, GrantsOfTheMainWindow) {
  struct Case {
    const char* key;
    bool granted;
  };
  const Case cases[] = {
      {"plugin:http|fetch", true},
      {"plugin:http|fetch_read_body", true},
      {"plugin:dialog|open", true},
      {"plugin:process|exit", true},
      {"plugin:os|hostname", true},
      {"plugin:autostart|is_enabled", true},
      {"plugin:app|version", true},
      {"plugin:event|listen", true},
      {"plugin:path|resolve_directory", true},
      {"plugin:window|start_dragging", true},
      {"plugin:window|internal_toggle_maximize", true},
      {"plugin:menu|new", true},  // granted whole, implemented nowhere
      {"plugin:log|log", false},
      {"plugin:dialog|save", false},
      {"plugin:dialog|message", false},
      {"plugin:process|restart", false},
      {"plugin:os|platform", false},
      {"plugin:os|locale", false},
      {"plugin:window|close", false},
      {"plugin:window|set_title", false},
      {"plugin:window-state|save_window_state", false},
      {"plugin:menu|new|x", false},
      {"plugin:menu|", false},
      {"plugin:nothing|at_all", false},
      {"ui_ready", false},  // the program's own commands are never looked up here
  };
  const auto& authority = main_window_authority();
  for (const auto& c : cases) EXPECT_EQ(authority.check(c.key, kMainPage).has_value(), c.granted) << c.key;
}

TEST(Permissions, OnlyTheLocalPageOfTheMainWindowHoldsGrants) {
  const auto& authority = main_window_authority();
  EXPECT_FALSE(authority.check("plugin:os|hostname", {"settings", "settings", true}));
  EXPECT_FALSE(authority.check("plugin:os|hostname", {"main", "main", false}));
}

TEST(Permissions, HttpCommandsCarryTheirScopeAndOthersNone) {
  const auto& authority = main_window_authority();
  const auto fetch = authority.check("plugin:http|fetch", kMainPage);
  ASSERT_TRUE(fetch);
  EXPECT_EQ(fetch->allow.size(), 2u);
  EXPECT_TRUE(fetch->deny.empty());
  EXPECT_TRUE(url_in_scope(fetch->allow, fetch->deny, "https://api.example.com/x"));
  EXPECT_TRUE(authority.check("plugin:os|hostname", kMainPage)->allow.empty());
}

TEST(UrlScope, HttpsAnywhereAndPlainHttpOnlyToTheLoopbackName) {
  const auto scope = main_window_authority().check("plugin:http|fetch", kMainPage);
  ASSERT_TRUE(scope);
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://api.durnavel.cat/api/v2/auth?x=1#top", true},
      {"https://api.durnavel.cat", true},
      {"https://api.durnavel.cat:443/x", true},    // the default port written out
      {"https://api.durnavel.cat:8443/x", false},  // "https://*/*" admits the default port only
      {"https://127.0.0.1/x", true},
      {"http://localhost:1234/x", true},
      {"http://localhost/", true},
      {"HTTP://LocalHost:1420/Path?Q", true},
      {"HTTPS://API.Example.COM/a", true},
      {"http://127.0.0.1:1234/x", false},
      {"http://[::1]/", false},
      {"http://example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://localhost@example.com/", false},
      {"ftp://localhost/x", false},
      {"file:///etc/passwd", false},
      {"ws://localhost:1234/", false},
      {"javascript:alert(1)", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_in_scope(scope->allow, scope->deny, c.url), c.allowed) << c.url;
}

TEST(UrlScope, DenyEntriesWinAndPathsCompareExactly) {
  const nlohmann::json allow = nlohmann::json::array({{{"url", "https://*.example.com/api/*"}}});
  const nlohmann::json deny = nlohmann::json::array({{{"url", "https://secret.example.com/*"}}});
  EXPECT_TRUE(url_in_scope(allow, deny, "https://www.example.com/api/v1"));
  EXPECT_FALSE(url_in_scope(allow, deny, "https://www.example.com/API/v1"));
  EXPECT_FALSE(url_in_scope(allow, deny, "https://secret.example.com/api/v1"));
  EXPECT_FALSE(url_in_scope(allow, deny, "https://example.com/api/v1"));
}

TEST(FacilityRouter, ChecksBeforeTheHandlerAndLeavesProgramCommandsAlone) {
  FacilityRouter router(main_window_authority());
  int ran = 0;
  router.add("plugin:os|hostname", [&](const CommandCall& call, const ScopeEntries&) {
    ++ran;
    call.resolve("host");
  });
  router.add("plugin:os|platform", [&](const CommandCall& call, const ScopeEntries&) {
    ++ran;
    call.resolve("linux");
  });
  struct Case {
    const char* name;
    bool taken;
    bool ok;
    nlohmann::ordered_json value;
  };
  const Case cases[] = {
      {"plugin:os|hostname", true, true, "host"},
      {"plugin:os|platform", true, false, refusal_text("plugin:os|platform")},
      {"plugin:log|log", true, false, refusal_text("plugin:log|log")},
      {"plugin:shell|spawn", true, false, unknown_command_text("plugin:shell|spawn")},
      {"plugin:event|emit", true, false, unknown_command_text("plugin:event|emit")},
      {"ui_ready", false, false, nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::pair<bool, nlohmann::ordered_json>> reply;
    CommandCall call(c.name, nlohmann::ordered_json::object(),
                     [&](bool ok, const nlohmann::ordered_json& value) { reply.emplace(ok, value); });
    EXPECT_EQ(router.handle(call, kMainPage), c.taken) << c.name;
    if (!c.taken) {
      EXPECT_FALSE(reply) << c.name;
      continue;
    }
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->first, c.ok) << c.name;
    EXPECT_EQ(reply->second, c.value) << c.name;
  }
  EXPECT_EQ(ran, 1);  // only the granted handler ran
  EXPECT_NE(refusal_text("plugin:log|log"), unknown_command_text("plugin:log|log"));
}

}  // namespace
}  // namespace durnavel::shell
