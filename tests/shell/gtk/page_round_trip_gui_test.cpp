// The round trip through the page against a real web view: answered while the page's web process runs
// (its policy forbidding eval and inline script, as the application's page does), never while that
// process is stopped though the window's thread runs on, and answered again once it runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/gtk/page_round_trip.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::gtk {
namespace {

using namespace std::chrono_literals;

// Runs the main loop until `done` or the time is up; answers `done()`.
template <typename Done>
bool iterate_until(Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return done();
}

long parent_of(long pid, std::string* name = nullptr) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long parent = 0;
  while (std::getline(status, line)) {
    if (name && line.starts_with("Name:")) *name = line.substr(line.find_first_not_of(" \t", 5));
    if (line.starts_with("PPid:")) parent = std::atol(line.c_str() + 5);
  }
  return parent;
}

// The web processes below this one.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const long pid = std::atol(entry.path().filename().c_str());
    std::string name;
    if (pid <= 0 || (parent_of(pid, &name), !name.starts_with("WebKitWebProces"))) continue;
    for (long up = pid, depth = 0; up > 1 && depth < 8; ++depth) {
      up = parent_of(up);
      if (up == ::getpid()) {
        found.push_back(static_cast<pid_t>(pid));
        break;
      }
    }
  }
  return found;
}

TEST(PageRoundTrip, AnsweredOnlyWhileThePagesOwnProcessRuns) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  GtkWidget* window = gtk_offscreen_window_new();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(view,
                            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">"
                            "<p>Durnavel Sync</p>",
                            "durnavel-test://app/");
  ASSERT_TRUE(iterate_until([&] { return loaded; }, 30s)) << "the page did not load";

  int answers = 0;
  ask_page(view, [&] { ++answers; });
  EXPECT_TRUE(iterate_until([&] { return answers == 1; }, 5s)) << "a running page did not answer";

  const auto stopped = web_processes();
  ASSERT_FALSE(stopped.empty()) << "no web process found";
  for (pid_t pid : stopped) ::kill(pid, SIGSTOP);
  ask_page(view, [&] { ++answers; });
  int window_thread_ran = 0;
  g_idle_add(
      +[](gpointer ran) -> gboolean {
        ++*static_cast<int*>(ran);
        return G_SOURCE_REMOVE;
      },
      &window_thread_ran);
  EXPECT_FALSE(iterate_until([&] { return answers > 1; }, 3s)) << "answered while its process was stopped";
  EXPECT_EQ(window_thread_ran, 1) << "the window's thread itself answers";

  for (pid_t pid : stopped) ::kill(pid, SIGCONT);
  ask_page(view, [&] { ++answers; });
  EXPECT_TRUE(iterate_until([&] { return answers == 3; }, 10s)) << "not answered again once it ran";
  gtk_widget_destroy(window);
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
