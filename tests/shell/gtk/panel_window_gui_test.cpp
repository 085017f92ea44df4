// The engine's panel in the application's own window against the real syncthing: the window logs in with
// the panel's credentials, and with wrong ones it gets no further than the refusal.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/gtk/panel_window.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/credential_files.hpp"

namespace durnavel::gtk {
namespace {

// Runs the main loop until the view has finished loading and its page has a title (or the time is up);
// gives the title.
std::string title_after_load(WebKitWebView* view, std::chrono::seconds limit = std::chrono::seconds(30)) {
  bool finished = false;
  const gulong handler = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
      }),
      &finished);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!finished && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  g_signal_handler_disconnect(view, handler);
  // The panel names itself once its script has run.
  const auto named = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto title = [view] {
    const char* text = webkit_web_view_get_title(view);
    return std::string(text ? text : "");
  };
  while (title().empty() && std::chrono::steady_clock::now() < named)
    g_main_context_iteration(nullptr, FALSE);
  return title();
}

TEST(PanelWindow, LogsInWithThePanelsCredentialsAndOnlyWithThem) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  test::EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const auto login = syncthing::load_gui_credentials(manager->home());

  WebKitWebView* panel = open_panel_window(manager->gui_url() + "/", login.user, login.password);
  EXPECT_NE(title_after_load(panel).find("Syncthing"), std::string::npos) << "the panel itself is shown";
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(panel)));

  WebKitWebView* refused = open_panel_window(manager->gui_url() + "/", login.user, "not-the-password");
  EXPECT_EQ(title_after_load(refused).find("Syncthing"), std::string::npos);
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(refused)));
  manager->stop_sidecar();
}

}  // namespace
}  // namespace durnavel::gtk

int main(int argc, char** argv) {
  int result = 0;
  {
    durnavel::test::TempDir home;  // nothing of WebKit's lands in the real home
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.path() / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / ".local" / "share").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
