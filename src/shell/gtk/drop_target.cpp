#include "shell/gtk/drop_target.hpp"

namespace durnavel::gtk {

namespace {

std::vector<std::string> uris_of(GtkSelectionData* data) {
  std::vector<std::string> uris;
  gchar** list = gtk_selection_data_get_uris(data);
  for (gchar** uri = list; uri && *uri; ++uri) uris.emplace_back(*uri);
  g_strfreev(list);
  return uris;
}

void request_uris(GtkWidget* widget, GdkDragContext* context, guint time) {
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

}  // namespace

std::vector<std::string> local_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    gchar* host = nullptr;
    // Decodes the escapes and refuses malformed ones, an escaped NUL or "/" included.
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    const bool local = path && (!host || g_strcmp0(host, "localhost") == 0) && g_path_is_absolute(path);
    if (local) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return paths;
}

shell::Json DropTarget::position(double x, double y) { return shell::Json{{"x", x}, {"y", y}}; }

DropTarget::DropTarget(WebKitWebView* view, EmitToPage emit) : emit_(std::move(emit)) {
  g_object_set_data_full(
      G_OBJECT(view), "durnavel-drop-target", this,
      +[](gpointer self) { delete static_cast<DropTarget*>(self); });
  // Connected before the view's own handlers, which then never see the drag.
  g_signal_connect(view, "drag-motion",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                  gpointer raw) -> gboolean {
                     auto* self = static_cast<DropTarget*>(raw);
                     self->x_ = x;
                     self->y_ = y;
                     self->leave_pending_ = false;
                     if (!self->inside_) {
                       self->inside_ = true;
                       request_uris(widget, context, time);  // enter is told with the paths
                     } else {
                       self->emit_("drag:over", shell::Json{{"position", position(x, y)}});
                     }
                     gdk_drag_status(context, GDK_ACTION_COPY, time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view, "drag-leave",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext*, guint, gpointer raw) {
                     g_signal_stop_emission_by_name(widget, "drag-leave");
                     // GTK also leaves just before a drop; the leave is told only when no drop follows.
                     auto* self = static_cast<DropTarget*>(raw);
                     self->leave_pending_ = true;
                     g_idle_add(
                         +[](gpointer raw) {
                           auto* self = static_cast<DropTarget*>(raw);
                           if (self->leave_pending_ && !self->drop_pending_) {
                             self->leave_pending_ = false;
                             self->inside_ = false;
                             self->emit_("drag:leave", nullptr);
                           }
                           return G_SOURCE_REMOVE;
                         },
                         self);
                   }),
                   this);
  g_signal_connect(view, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                  gpointer raw) -> gboolean {
                     auto* self = static_cast<DropTarget*>(raw);
                     self->x_ = x;
                     self->y_ = y;
                     self->drop_pending_ = true;
                     self->leave_pending_ = false;
                     request_uris(widget, context, time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint,
                                  GtkSelectionData* data, guint, guint time, gpointer raw) {
                     g_signal_stop_emission_by_name(widget, "drag-data-received");
                     auto* self = static_cast<DropTarget*>(raw);
                     const auto uris = uris_of(data);
                     if (self->drop_pending_) {
                       self->drop_pending_ = false;
                       self->dropped(uris, self->x_, self->y_);
                       gtk_drag_finish(context, TRUE, FALSE, time);
                     } else {
                       self->entered(uris, self->x_, self->y_);
                     }
                   }),
                   this);
}

void DropTarget::entered(const std::vector<std::string>& uris, double x, double y) {
  emit_("drag:enter", shell::Json{{"paths", local_paths(uris)}, {"position", position(x, y)}});
}

void DropTarget::dropped(const std::vector<std::string>& uris, double x, double y) {
  inside_ = false;
  emit_("drag:drop", shell::Json{{"paths", local_paths(uris)}, {"position", position(x, y)}});
}

}  // namespace durnavel::gtk
