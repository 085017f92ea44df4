#pragma once
// The product's shell: GTK 3 window, WebKitGTK page, AppIndicator tray, libsecret, GIO.
#include <memory>

#include "config/app_config.hpp"
#include "shell/shell.hpp"

namespace durnavel::gtk {

class GtkShell : public shell::Shell {
 public:
  // Settles what the web view reads from the environment. Call first thing in main, while the process has
  // a single thread.
  static void prepare_process();

  GtkShell(const config::AppConfig& config, std::vector<std::string> args);
  ~GtkShell() override;

  int run(shell::Hooks hooks) override;
  void show_window() override;
  void hide_window() override;
  void unminimize_window() override;
  void focus_window() override;
  std::optional<bool> window_visible() override;
  void emit(std::string_view event, const shell::Json& payload) override;
  void post_to_ui(std::function<void()> work) override;
  void ask_page(std::function<void()> answered) override;
  void exit(int code) override;
  std::shared_ptr<shell::Tray> create_tray(const std::string& id, const shell::TrayImage& image,
                                           const std::vector<shell::MenuItemSpec>& menu,
                                           std::function<void(const std::string&)> on_select) override;
  std::shared_ptr<shell::Tray> tray(const std::string& id) override;
  void open_panel(const std::string& url, const std::string& user, const std::string& password) override;
  const shell::Paths& paths() const override;
  shell::CredentialStore& credentials() override;
  shell::Autostart& autostart() override;
  shell::Desktop& desktop() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace durnavel::gtk
