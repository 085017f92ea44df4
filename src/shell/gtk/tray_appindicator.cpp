#include "shell/gtk/tray_appindicator.hpp"
#include "shell/gtk/ui_thread.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/failure.hpp"

namespace durnavel::gtk {

namespace {

constexpr const char* kIconName = "durnavel-sync-tray";

// Runs `work` on the GTK main context: at once when called there, else posted. Never run elsewhere, also
// not while no thread runs the main loop (before it starts or after it ended).
void on_ui(std::function<void()> work) {
  GMainContext* context = g_main_context_default();
  if (is_ui_thread()) {
    work();
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

// A reference to a GObject that may be dropped from any thread: the last unref happens on the main context.
class UiRef {
 public:
  explicit UiRef(gpointer object) : object_(g_object_ref(object)) {}
  ~UiRef() {
    gpointer object = object_;
    on_ui([object] { g_object_unref(object); });
  }
  UiRef(const UiRef&) = delete;
  UiRef& operator=(const UiRef&) = delete;
  gpointer get() const { return object_; }

 private:
  gpointer object_;
};

class IndicatorMenuItem : public shell::MenuItem {
 public:
  explicit IndicatorMenuItem(GtkWidget* widget) : widget_(std::make_shared<UiRef>(widget)) {}

  void set_text(const std::string& text) override {
    on_ui([widget = widget_, text] { gtk_menu_item_set_label(GTK_MENU_ITEM(widget->get()), text.c_str()); });
  }
  void set_enabled(bool enabled) override {
    on_ui([widget = widget_, enabled] { gtk_widget_set_sensitive(GTK_WIDGET(widget->get()), enabled); });
  }

 private:
  // Shared with the posted changes, so a change still finds its widget after the handle is gone.
  std::shared_ptr<UiRef> widget_;
};

struct Selection {
  std::shared_ptr<std::function<void(const std::string&)>> on_select;
  std::string id;
};

std::filesystem::path write_icon(const shell::TrayImage& image, std::filesystem::path& dir) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    throw Failure("tray icon: malformed image");
  }
  // A folder of our own, private to the user, in the session's runtime folder.
  std::string pattern =
      (std::filesystem::path(g_get_user_runtime_dir()) / "durnavel-sync-tray-XXXXXX").string();
  if (!g_mkdtemp_full(pattern.data(), 0700)) throw Failure("tray icon: cannot create its folder");
  dir = pattern;
  const auto file = dir / (std::string(kIconName) + ".png");
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(image.width), static_cast<int>(image.height),
                                               static_cast<int>(image.width * 4), nullptr, nullptr);
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    const std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    throw Failure("tray icon: " + message);
  }
  return file;
}

}  // namespace

AppIndicatorTray::AppIndicatorTray(const std::string& indicator_id, const shell::TrayImage& image,
                                   const std::vector<shell::MenuItemSpec>& menu,
                                   std::function<void(const std::string&)> on_select) {
  icon_file_ = write_icon(image, icon_dir_);

  menu_ = GTK_MENU(gtk_menu_new());
  g_object_ref_sink(menu_);
  auto shared_select = std::make_shared<std::function<void(const std::string&)>>(std::move(on_select));
  for (const auto& spec : menu) {
    GtkWidget* widget =
        spec.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(spec.text.c_str());
    gtk_widget_set_sensitive(widget, spec.enabled);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    gtk_widget_show(widget);
    if (spec.id.empty()) continue;
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          const auto* selection = static_cast<Selection*>(data);
          if (*selection->on_select) (*selection->on_select)(selection->id);
        }),
        new Selection{shared_select, spec.id},
        [](gpointer data, GClosure*) { delete static_cast<Selection*>(data); }, GConnectFlags(0));
    items_[spec.id] = std::make_shared<IndicatorMenuItem>(widget);
  }

  indicator_ = app_indicator_new_with_path(indicator_id.c_str(), kIconName,
                                           APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir_.c_str());
  if (!indicator_) {
    g_object_unref(menu_);
    std::error_code ignored;
    std::filesystem::remove_all(icon_dir_, ignored);
    throw Failure("tray icon: the indicator cannot be created");
  }
  app_indicator_set_menu(indicator_, menu_);
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

AppIndicatorTray::~AppIndicatorTray() {
  // The item handles others hold keep their own references; only ours go here.
  items_.clear();
  if (indicator_) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  if (menu_) {
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
  }
  std::error_code ignored;
  std::filesystem::remove_all(icon_dir_, ignored);
}

std::shared_ptr<shell::MenuItem> AppIndicatorTray::item(const std::string& id) {
  auto found = items_.find(id);
  return found == items_.end() ? nullptr : found->second;
}

void AppIndicatorTray::set_tooltip(const std::string& text) {
  auto indicator = std::make_shared<UiRef>(indicator_);
  on_ui([indicator, text] { app_indicator_set_title(APP_INDICATOR(indicator->get()), text.c_str()); });
}

std::shared_ptr<shell::Tray> make_appindicator_tray(const std::string& indicator_id,
                                                    const shell::TrayImage& image,
                                                    const std::vector<shell::MenuItemSpec>& menu,
                                                    std::function<void(const std::string&)> on_select) {
  return std::make_shared<AppIndicatorTray>(indicator_id, image, menu, std::move(on_select));
}

}  // namespace durnavel::gtk
