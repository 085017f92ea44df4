#include "shell/gtk/window_geometry_gtk.hpp"

#include <gtk/gtk.h>

#include "base/log.hpp"
#include "shell/window_geometry.hpp"

namespace durnavel::gtk {

namespace {

constexpr const char* kTrackerKey = "durnavel-normal-geometry";

// The window's size and place while it was last neither maximised nor full screen: what it returns to when
// restored, and so what is saved even when it ends maximised.
struct NormalGeometry {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  bool known = false;
};

bool is_normal(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk) return true;
  const auto state = gdk_window_get_state(gdk);
  return !(state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN));
}

void note_normal_geometry(GtkWindow* window, NormalGeometry& normal) {
  if (!is_normal(window)) return;
  gtk_window_get_size(window, &normal.width, &normal.height);
  gtk_window_get_position(window, &normal.x, &normal.y);
  normal.known = true;
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  note_normal_geometry(GTK_WINDOW(widget), *static_cast<NormalGeometry*>(data));
  return FALSE;
}

NormalGeometry* tracker(GtkWindow* window) {
  auto* normal = static_cast<NormalGeometry*>(g_object_get_data(G_OBJECT(window), kTrackerKey));
  if (normal) return normal;
  normal = new NormalGeometry;
  g_object_set_data_full(G_OBJECT(window), kTrackerKey, normal,
                         [](gpointer p) { delete static_cast<NormalGeometry*>(p); });
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), normal);
  return normal;
}

std::vector<shell::Rect> monitors_of(GtkWindow* window) {
  std::vector<shell::Rect> monitors;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    monitors.push_back({area.x, area.y, area.width, area.height});
  }
  return monitors;
}

}  // namespace

void apply_saved_geometry(GtkWindow* window, const std::filesystem::path& app_data_dir, int default_width,
                          int default_height, const std::string& label) {
  NormalGeometry* normal = tracker(window);
  const auto saved = shell::load_saved_geometry(app_data_dir);
  const auto found = saved.find(label);
  const auto usable = shell::usable_geometry(
      found == saved.end() ? std::nullopt : std::optional(found->second), monitors_of(window));
  if (!usable) {
    gtk_window_set_default_size(window, default_width, default_height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    return;
  }
  const int width = static_cast<int>(usable->width);
  const int height = static_cast<int>(usable->height);
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_set_default_size(window, width, height);
  gtk_window_resize(window, width, height);
  gtk_window_move(window, usable->prev_x, usable->prev_y);
  gtk_window_set_decorated(window, usable->decorated);
  if (usable->maximized) gtk_window_maximize(window);
  if (usable->fullscreen) gtk_window_fullscreen(window);
  *normal = {width, height, usable->prev_x, usable->prev_y, true};
}

void save_geometry(GtkWindow* window, const std::filesystem::path& app_data_dir, const std::string& label) {
  NormalGeometry* normal = tracker(window);
  if (gtk_widget_get_mapped(GTK_WIDGET(window))) note_normal_geometry(window, *normal);
  // Neither shown in this run nor restored from a saved state: nothing worth remembering.
  if (!normal->known) return;
  shell::WindowGeometry geometry;
  gtk_window_get_position(window, &geometry.x, &geometry.y);
  geometry.width = static_cast<unsigned>(std::max(normal->width, 0));
  geometry.height = static_cast<unsigned>(std::max(normal->height, 0));
  geometry.prev_x = normal->x;
  geometry.prev_y = normal->y;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  const auto state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  geometry.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  geometry.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  geometry.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  geometry.decorated = gtk_window_get_decorated(window);
  try {
    shell::save_window_geometry(app_data_dir, label, geometry);
  } catch (const std::exception& e) {
    log::warn(log::target::lib, "window state: {}", e.what());
  }
}

}  // namespace durnavel::gtk
