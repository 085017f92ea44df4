// Durnavel Sync: the composition root. Builds the configuration, the GTK shell, and runs the application.
#include "config/embedded_assets.hpp"
#include "app/run.hpp"
#include "shell/gtk/gtk_shell.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const auto config = durnavel::build_config_on_own_thread(durnavel::config::embedded_assets());
  durnavel::gtk::GtkShell shell(config, args);
  durnavel::run(shell, config, args);
}
