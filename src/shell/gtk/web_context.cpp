#include "shell/gtk/web_context.hpp"

#include "shell/install_layout.hpp"
#include "shell/web_data_folders.hpp"

namespace durnavel::gtk {

WebKitWebContext* new_web_context(const config::AppConfig& config, const std::filesystem::path& log_dir,
                                  bool automation) {
  // The page's data lives in the application's private state and cache folders; WebKit's default
  // folders are named after the program, which made the data folder the installation root.
  const std::filesystem::path state_home =
      log_dir.empty() ? std::filesystem::path(g_get_user_data_dir()) : log_dir.parent_path().parent_path();
  const auto web = shell::web_data_folders(state_home, g_get_user_cache_dir(), config.identifier);
  const std::filesystem::path old_name = g_get_prgname() ? g_get_prgname() : shell::kExecutableName;
  shell::settle_web_data(web, std::filesystem::path(g_get_user_data_dir()) / old_name,
                         std::filesystem::path(g_get_user_cache_dir()) / old_name);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", web.data.c_str(), "base-cache-directory", web.cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
  return context;
}

}  // namespace durnavel::gtk
