#include "shell/gtk/file_dialog.hpp"

#include <memory>

#include "base/failure.hpp"
#include "shell/dialog_start.hpp"

namespace durnavel::gtk {

namespace {

struct OpenDialog {
  GtkFileChooserNative* native = nullptr;
  bool multiple = false;
  // The folder it was told to start at: what a desktop portal's picker opens (it ignores a file name
  // for anything but saving, and then starts at home).
  std::string start_folder;
  std::function<void(shell::Json)> done;
};

// The picker that is open now (one at a time is what a user can answer).
OpenDialog* current = nullptr;

void finish(OpenDialog* dialog, const std::optional<std::vector<std::string>>& paths) {
  shell::Json answer = nullptr;
  if (paths && !paths->empty()) {
    if (dialog->multiple) {
      answer = shell::Json::array();
      for (const auto& path : *paths) answer.push_back(path);
    } else {
      answer = paths->front();
    }
  }
  if (current == dialog) current = nullptr;
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog->native));
  // Released once its response signal (which may be what brought us here) has returned.
  g_idle_add(
      +[](gpointer native) {
        g_object_unref(native);
        return G_SOURCE_REMOVE;
      },
      dialog->native);
  auto done = std::move(dialog->done);
  delete dialog;
  done(answer);
}

bool flag(const shell::Json& options, const char* key) {
  const auto found = options.find(key);
  return found != options.end() && found->is_boolean() && found->get<bool>();
}

std::string text(const shell::Json& options, const char* key) {
  const auto found = options.find(key);
  return found != options.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

OpenDialogOptions open_dialog_options(const shell::Json& args) {
  const auto found = args.find("options");
  if (found == args.end() || found->is_null()) return {};
  if (!found->is_object()) throw Failure("invalid args: options");
  return {flag(*found, "directory"), flag(*found, "multiple"), text(*found, "defaultPath"),
          text(*found, "title")};
}

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options,
                      std::function<void(shell::Json)> done) {
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  auto* dialog = new OpenDialog;
  dialog->multiple = options.multiple;
  dialog->done = std::move(done);
  dialog->native = gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(),
                                               parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog->native);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  if (!options.default_path.empty()) {
    if (!options.directory && g_file_test(options.default_path.c_str(), G_FILE_TEST_IS_REGULAR)) {
      gtk_file_chooser_set_filename(chooser, options.default_path.c_str());
    } else if (const auto start = shell::nearest_existing_folder(options.default_path); !start.empty()) {
      dialog->start_folder = start.string();
      gtk_file_chooser_set_current_folder(chooser, dialog->start_folder.c_str());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog->native), TRUE);
  g_signal_connect(dialog->native, "response",
                   G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer raw) {
                     std::optional<std::vector<std::string>> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       paths.emplace();
                       GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
                       for (GSList* item = chosen; item; item = item->next) {
                         paths->emplace_back(static_cast<char*>(item->data));
                         g_free(item->data);
                       }
                       g_slist_free(chosen);
                     }
                     finish(static_cast<OpenDialog*>(raw), paths);
                   }),
                   dialog);
  if (current) finish(current, std::nullopt);  // a new picker replaces one left open
  current = dialog;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog->native));
}

std::optional<std::string> open_dialog_folder() {
  if (!current) return std::nullopt;
  return current->start_folder;
}

bool answer_open_dialog(const std::optional<std::vector<std::string>>& paths) {
  if (!current) return false;
  finish(current, paths);
  return true;
}

}  // namespace durnavel::gtk
