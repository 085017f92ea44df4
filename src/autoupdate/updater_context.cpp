#include "autoupdate/updater_context.hpp"

#include "autoupdate/check_for_update.hpp"
#include "autoupdate/user_install.hpp"
#include "base/failure.hpp"

namespace durnavel::autoupdate {

UpdaterContext product_updater_context() {
  UpdaterContext context;
  context.check = check_and_download;
  context.installation = [] {
    std::error_code ec;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw Failure("this build cannot update itself: resolve executable path: " + ec.message());
    return updatable_installation(executable);
  };
  context.start_new_version = start_after_exit;
  return context;
}

std::shared_ptr<UpdaterContext> updater_context(App& app) {
  if (auto context = app.state().try_get<UpdaterContext>()) return context;
  app.state().manage(std::make_shared<UpdaterContext>(product_updater_context()));
  return app.state().try_get<UpdaterContext>();
}

}  // namespace durnavel::autoupdate
