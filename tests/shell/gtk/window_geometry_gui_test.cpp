// The remembered window geometry applied to and saved from a real GTK window under Xvfb.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "shell/gtk/window_geometry_gtk.hpp"
#include "shell/window_geometry.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::gtk {
namespace {

constexpr int kDefaultWidth = 1080;
constexpr int kDefaultHeight = 700;

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    GdkDisplay* display = gdk_display_get_default();
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &monitor);
  }
  void TearDown() override {
    for (GtkWidget* w : windows) gtk_widget_destroy(w);
    pump_until([] { return false; }, std::chrono::milliseconds(50));
  }

  GtkWindow* new_window() {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    windows.push_back(w);
    return GTK_WINDOW(w);
  }

  // Runs the GTK loop until `done` holds or `limit` has passed; returns whether it holds.
  static bool pump_until(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      while (gtk_events_pending()) gtk_main_iteration();
      if (done()) return true;
      g_usleep(5000);
    }
    return done();
  }

  static bool is_at(GtkWindow* w, int x, int y, int width, int height) {
    int px = 0, py = 0, pw = 0, ph = 0;
    gtk_window_get_position(w, &px, &py);
    gtk_window_get_size(w, &pw, &ph);
    return gtk_widget_get_mapped(GTK_WIDGET(w)) && px == x && py == y && pw == width && ph == height;
  }

  shell::WindowGeometry saved_at(int x, int y, unsigned width, unsigned height) const {
    return {width, height, x, y, x, y, false, true, true, false};
  }

  test::TempDir dir;
  GdkRectangle monitor{};
  std::vector<GtkWidget*> windows;
};

TEST_F(RealWindow, SavedSizeAndPlaceAreRestoredButNotVisibility) {
  shell::save_window_geometry(dir.path(), "main", saved_at(monitor.x + 40, monitor.y + 30, 500, 400));
  GtkWindow* w = new_window();
  apply_saved_geometry(w, dir.path(), kDefaultWidth, kDefaultHeight);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w)));  // a saved visible window still starts hidden

  gtk_widget_show(GTK_WIDGET(w));
  EXPECT_TRUE(pump_until([&] { return is_at(w, monitor.x + 40, monitor.y + 30, 500, 400); }));
}

TEST_F(RealWindow, CorruptFileOrAPlaceOnNoMonitorGivesTheCentredDefault) {
  const std::function<void()> cases[] = {
      [&] { std::ofstream(dir.path() / ".window-state.json") << R"({"main": {"width": 500, "hei)"; },
      [&] {
        shell::save_window_geometry(dir.path(), "main",
                                    saved_at(monitor.x + monitor.width + 500, monitor.y, 500, 400));
      },
  };
  for (const auto& prepare : cases) {
    prepare();
    GtkWindow* w = new_window();
    apply_saved_geometry(w, dir.path(), 300, 200);
    gtk_widget_show(GTK_WIDGET(w));
    const int x = monitor.x + (monitor.width - 300) / 2;
    const int y = monitor.y + (monitor.height - 200) / 2;
    EXPECT_TRUE(pump_until([&] {
      int px = 0, py = 0, pw = 0, ph = 0;
      gtk_window_get_position(w, &px, &py);
      gtk_window_get_size(w, &pw, &ph);
      return pw == 300 && ph == 200 && std::abs(px - x) <= 1 && std::abs(py - y) <= 1;
    }));
    gtk_widget_hide(GTK_WIDGET(w));
  }
}

TEST_F(RealWindow, GeometrySavedAtExitIsWhatTheNextStartRestores) {
  GtkWindow* first = new_window();
  apply_saved_geometry(first, dir.path(), 320, 240);  // nothing saved yet
  save_geometry(first, dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".window-state.json"));  // never shown: nothing to keep

  gtk_widget_show(GTK_WIDGET(first));
  gtk_window_move(first, monitor.x + 70, monitor.y + 50);
  gtk_window_resize(first, 420, 330);
  ASSERT_TRUE(pump_until([&] { return is_at(first, monitor.x + 70, monitor.y + 50, 420, 330); }));
  gtk_widget_hide(GTK_WIDGET(first));  // closed to the tray before quitting
  save_geometry(first, dir.path());

  const auto saved = shell::load_saved_geometry(dir.path());
  ASSERT_EQ(saved.count("main"), 1u);
  EXPECT_EQ(saved.at("main").width, 420u);
  EXPECT_EQ(saved.at("main").height, 330u);
  EXPECT_EQ(saved.at("main").prev_x, monitor.x + 70);
  EXPECT_EQ(saved.at("main").prev_y, monitor.y + 50);
  EXPECT_FALSE(saved.at("main").visible);
  EXPECT_FALSE(saved.at("main").maximized);
  EXPECT_TRUE(saved.at("main").decorated);

  GtkWindow* next = new_window();
  apply_saved_geometry(next, dir.path(), 320, 240);
  gtk_widget_show(GTK_WIDGET(next));
  EXPECT_TRUE(pump_until([&] { return is_at(next, monitor.x + 70, monitor.y + 50, 420, 330); }));
}

}  // namespace
}  // namespace durnavel::gtk

int main(int argc, char** argv) {
  // A home of its own before GTK first reads the environment: nothing lands in the real one.
  durnavel::test::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home.path() / ".local" / "share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home.path() / ".cache").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
