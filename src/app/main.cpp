// Durnavel Sync: the composition root. Builds the configuration, the GTK shell, and runs the application.
#include <sys/stat.h>

#include <iostream>

#include "app/run.hpp"
#include "autoupdate/user_install.hpp"
#include "base/heap_tuning.hpp"
#include "config/embedded_assets.hpp"
#include "shell/gtk/gtk_shell.hpp"
#ifdef DURNAVEL_NEXT_VERSION_FAULTS
#include "autoupdate/next_version_faults.hpp"
#endif

int main(int argc, char** argv) {
  // Whatever this program and its children (the sync engine, the web view) create is the user's alone:
  // the clients' documents above all.
  ::umask(S_IRWXG | S_IRWXO);
  durnavel::tune_heap();
  durnavel::gtk::GtkShell::prepare_process();
  std::vector<std::string> args(argv, argv + argc);
  const auto config = durnavel::build_config_on_own_thread(durnavel::config::embedded_assets());
  if (args.size() == 2 && args[1] == "--install") {
    // Installs the unpacked package this program came in for the current user, then ends.
    try {
      const auto launcher = durnavel::autoupdate::install_for_this_user(config.version);
      std::cout << "Durnavel Sync " << config.version << " installed; start it with " << launcher.string()
                << "\n";
      return 0;
    } catch (const std::exception& failure) {
      std::cerr << failure.what() << "\n";
      return 1;
    }
  }
  durnavel::gtk::GtkShell shell(config, args);
#ifdef DURNAVEL_NEXT_VERSION_FAULTS
  durnavel::test::start_next_version_faults(shell);  // the test build one version ahead only
#endif
  durnavel::run(shell, config, args);
}
