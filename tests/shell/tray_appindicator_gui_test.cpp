// The AppIndicator tray on a real GTK main context (under Xvfb with a private session bus).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "base/failure.hpp"
#include "shell/png_image.hpp"
#include "app/tray_icon.hpp"
#include "app/tray_menu.hpp"
#include "shell/gtk/tray_appindicator.hpp"

namespace durnavel::gtk {
namespace {

void pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

std::vector<GtkWidget*> children(GtkMenu* menu) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

std::string label_of(GtkWidget* item) {
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return label ? label : "";
}

struct IndicatorFixture : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  std::vector<std::string> selected;
  std::unique_ptr<AppIndicatorTray> tray;

  void SetUp() override {
    tray = std::make_unique<AppIndicatorTray>("durnavel-sync-test", decode_png_rgba(tray_icon_png()),
                                              tray_menu_entries(),
                                              [this](const std::string& id) { selected.push_back(id); });
    pump();
  }
  void TearDown() override {
    tray.reset();
    pump();
  }
};

TEST_F(IndicatorFixture, MenuHasTheEntriesInOrder) {
  ASSERT_EQ(app_indicator_get_menu(tray->indicator()), tray->menu());
  EXPECT_EQ(app_indicator_get_status(tray->indicator()), APP_INDICATOR_STATUS_ACTIVE);
  const auto items = children(tray->menu());
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(label_of(items[0]), "Iniciant\u2026");
  EXPECT_FALSE(gtk_widget_get_sensitive(items[0]));
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[1]));
  EXPECT_EQ(label_of(items[2]), "Obre Durnavel Sync");
  EXPECT_TRUE(gtk_widget_get_sensitive(items[2]));
  EXPECT_EQ(label_of(items[3]), "Posa en pausa");
  EXPECT_FALSE(gtk_widget_get_sensitive(items[3]));
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[4]));
  EXPECT_EQ(label_of(items[5]), "Surt (atura la sincronitzaci\u00f3)");
  EXPECT_EQ(tray->item("status") != nullptr, true);
  EXPECT_EQ(tray->item(""), nullptr);
  EXPECT_EQ(tray->item("nope"), nullptr);
}

TEST_F(IndicatorFixture, SelectionsReportTheItemId) {
  const auto items = children(tray->menu());
  gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items[5]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items[3]));
  EXPECT_EQ(selected, (std::vector<std::string>{"open", "quit", "toggle_pause"}));
}

TEST_F(IndicatorFixture, IconIsWrittenPrivatelyAndDecodes) {
  const auto file = tray->icon_file();
  ASSERT_TRUE(std::filesystem::exists(file));
  struct stat st {};
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_STREQ(app_indicator_get_icon_theme_path(tray->indicator()), file.parent_path().c_str());
  EXPECT_EQ(file.stem().string(), app_indicator_get_icon(tray->indicator()));
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
  ASSERT_NE(pixbuf, nullptr) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  g_object_unref(pixbuf);

  const auto dir = file.parent_path();
  tray.reset();
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(IndicatorFixture, ChangesFromAnotherThreadArriveThroughTheMainContext) {
  auto status = tray->item("status");
  auto pause = tray->item("toggle_pause");
  std::thread worker([&] {
    tray->set_tooltip("Durnavel Sync \u00b7 En pausa");
    status->set_text("En pausa");
    pause->set_text("Repr\u00e8n la sincronitzaci\u00f3");
    pause->set_enabled(true);
  });
  worker.join();
  const auto items = children(tray->menu());
  EXPECT_EQ(label_of(items[0]), "Iniciant\u2026");  // nothing touched GTK off its thread
  pump();
  EXPECT_STREQ(app_indicator_get_title(tray->indicator()), "Durnavel Sync \u00b7 En pausa");
  EXPECT_EQ(label_of(items[0]), "En pausa");
  EXPECT_EQ(label_of(items[3]), "Repr\u00e8n la sincronitzaci\u00f3");
  EXPECT_TRUE(gtk_widget_get_sensitive(items[3]));
}

TEST_F(IndicatorFixture, ItemHandlesOutliveTheTray) {
  auto status = tray->item("status");
  GtkWidget* widget = GTK_WIDGET(g_object_ref(children(tray->menu())[0]));
  tray.reset();
  pump();
  // The monitor may still write after the shell's clean-up: the write lands on a widget kept alive.
  std::thread([&] { status->set_text("Tot al dia"); }).join();
  pump();
  EXPECT_EQ(label_of(widget), "Tot al dia");
  status.reset();
  pump();
  g_object_unref(widget);
}

TEST(Indicator, MalformedImageIsRefused) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  shell::TrayImage image{32, 32, std::vector<unsigned char>(100)};
  EXPECT_THROW(AppIndicatorTray("x", image, tray_menu_entries(), {}), Failure);
}

}  // namespace
}  // namespace durnavel::gtk
