#include "shell/gtk/gtk_shell.hpp"

#include <gtk/gtk.h>

#include "lib/failure.hpp"

namespace durnavel::gtk {

struct GtkShell::Impl {
  const config::AppConfig& config;
  std::vector<std::string> args;
  shell::Paths paths;
};

GtkShell::GtkShell(const config::AppConfig& config, std::vector<std::string> args)
    : impl_(std::make_unique<Impl>(Impl{config, std::move(args), {}})) {}
GtkShell::~GtkShell() = default;

int GtkShell::run(shell::Hooks) { return 0; }
void GtkShell::show_window() {}
void GtkShell::hide_window() {}
void GtkShell::unminimize_window() {}
void GtkShell::focus_window() {}
std::optional<bool> GtkShell::window_visible() { return std::nullopt; }
void GtkShell::emit(std::string_view, const shell::Json&) {}
void GtkShell::post_to_ui(std::function<void()>) {}
void GtkShell::exit(int) {}
std::shared_ptr<shell::Tray> GtkShell::create_tray(const std::string&, const shell::TrayImage&,
                                                   const std::vector<shell::MenuItemSpec>&,
                                                   std::function<void(const std::string&)>) {
  throw Failure("tray not built yet");
}
std::shared_ptr<shell::Tray> GtkShell::tray(const std::string&) { return nullptr; }
const shell::Paths& GtkShell::paths() const { return impl_->paths; }
shell::CredentialStore& GtkShell::credentials() { throw Failure("not built yet"); }
shell::Autostart& GtkShell::autostart() { throw Failure("not built yet"); }
shell::Desktop& GtkShell::desktop() { throw Failure("not built yet"); }

}  // namespace durnavel::gtk
