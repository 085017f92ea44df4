#pragma once
// The tray icon on Linux desktops: an Ayatana AppIndicator (StatusNotifierItem) with a GTK menu. The
// indicator has no tooltip of its own, so the tooltip text goes out as its title. Where the desktop has no
// tray the indicator is simply not shown and the application goes on as before.
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace durnavel::gtk {

class AppIndicatorTray : public shell::Tray {
 public:
  // UI thread. Throws Failure when the image is malformed or the indicator cannot be made.
  AppIndicatorTray(const std::string& indicator_id, const shell::TrayImage& image,
                   const std::vector<shell::MenuItemSpec>& menu,
                   std::function<void(const std::string&)> on_select);
  ~AppIndicatorTray() override;
  AppIndicatorTray(const AppIndicatorTray&) = delete;
  AppIndicatorTray& operator=(const AppIndicatorTray&) = delete;

  std::shared_ptr<shell::MenuItem> item(const std::string& id) override;
  // Any thread: the change is posted to the GTK main context.
  void set_tooltip(const std::string& text) override;

  AppIndicator* indicator() const { return indicator_; }
  GtkMenu* menu() const { return menu_; }
  // The icon as written for the indicator (a private folder, removed with the tray).
  const std::filesystem::path& icon_file() const { return icon_file_; }

 private:
  AppIndicator* indicator_ = nullptr;
  GtkMenu* menu_ = nullptr;
  std::filesystem::path icon_dir_;
  std::filesystem::path icon_file_;
  std::map<std::string, std::shared_ptr<shell::MenuItem>> items_;
};

// Builds the tray; what GtkShell::create_tray calls. `indicator_id` names the indicator on the desktop.
std::shared_ptr<shell::Tray> make_appindicator_tray(const std::string& indicator_id,
                                                    const shell::TrayImage& image,
                                                    const std::vector<shell::MenuItemSpec>& menu,
                                                    std::function<void(const std::string&)> on_select);

}  // namespace durnavel::gtk
