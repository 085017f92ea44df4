#include "shell/gtk/desktop_gio.hpp"

#include <fmt/format.h>
#include <gdk/gdk.h>
#include <gio/gio.h>

#include <memory>

#include "base/failure.hpp"
#include "shell/freedesktop_trash.hpp"

namespace durnavel::gtk {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GString = std::unique_ptr<gchar, GFree>;

// Collects a GError for the duration of one call.
class ErrorSlot {
 public:
  GError** out() { return &error_; }
  std::string message() const { return error_ ? error_->message : "unknown error"; }
  ~ErrorSlot() {
    if (error_) g_error_free(error_);
  }

 private:
  GError* error_ = nullptr;
};

std::string file_uri(const std::filesystem::path& path) {
  ErrorSlot error;
  GString uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
  if (!uri) throw Failure(fmt::format("{}: {}", path.string(), error.message()));
  return uri.get();
}

// The display's launch context, for startup notification, when a display is open on this thread.
GObjectPtr<GAppLaunchContext> launch_context() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  return GObjectPtr<GAppLaunchContext>(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
}

void launch_default(const std::string& uri) {
  ErrorSlot error;
  auto context = launch_context();
  if (!g_app_info_launch_default_for_uri(uri.c_str(), context.get(), error.out())) {
    throw Failure(fmt::format("open {}: {}", uri, error.message()));
  }
}

bool show_in_file_manager(const std::string& uri, std::chrono::milliseconds time_limit) {
  ErrorSlot error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return false;
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(time_limit.count()), nullptr, error.out());
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

void GioDesktop::open(const std::string& path_or_uri) {
  if (!path_or_uri.empty() && path_or_uri.front() == '/') {
    launch_default(file_uri(path_or_uri));
  } else if (g_uri_peek_scheme(path_or_uri.c_str()) != nullptr) {
    launch_default(path_or_uri);
  } else {
    throw Failure(fmt::format("open {}: neither an absolute path nor a URI", path_or_uri));
  }
}

void GioDesktop::reveal(const std::filesystem::path& item) {
  if (show_in_file_manager(file_uri(item), reveal_time_limit_)) return;
  launch_default(file_uri(item.parent_path()));
}

void GioDesktop::trash(const std::vector<shell::TrashItem>& items) { shell::move_to_trash(items); }

}  // namespace durnavel::gtk
