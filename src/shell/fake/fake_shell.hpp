#pragma once
// An in-memory shell for tests: it records what the application asks of the window, the page, the tray and
// the facilities, and runs "UI thread" work when the test pumps it.
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "shell/shell.hpp"

namespace durnavel::shell {

class FakeCredentialStore : public CredentialStore {
 public:
  std::optional<std::string> load(const std::string& service, const std::string& user) override;
  void save(const std::string& service, const std::string& user, const std::string& secret) override;
  bool remove(const std::string& service, const std::string& user) override;

  std::optional<StoreError> fail_with;  // when set, every operation throws it
  int loads = 0;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
};

class FakeAutostart : public Autostart {
 public:
  void enable() override { enabled = true; }
  void disable() override { enabled = false; }
  bool is_enabled() override { return enabled; }
  bool enabled = false;
};

class FakeDesktop : public Desktop {
 public:
  void open(const std::string& path_or_uri) override;
  void reveal(const std::filesystem::path& item) override;
  void trash(const std::vector<shell::TrashItem>& items)
      override;  // unlinks the files through their held directories

  std::mutex mutex;
  std::vector<std::string> opened;
  std::vector<std::filesystem::path> revealed;
  std::vector<std::filesystem::path> trashed;
  std::optional<std::string> fail_with;  // when set, every operation throws Failure with it
};

class FakeMenuItem : public MenuItem {
 public:
  void set_text(const std::string& t) override;
  void set_enabled(bool e) override;
  std::string text() const;
  bool enabled() const;
  int writes() const;  // set_text and set_enabled calls so far

 private:
  mutable std::mutex mutex_;
  std::string text_;
  bool enabled_ = true;
  int writes_ = 0;
  friend class FakeShell;
};

class FakeTray : public Tray {
 public:
  std::shared_ptr<MenuItem> item(const std::string& id) override;
  void set_tooltip(const std::string& text) override;
  std::string tooltip() const;
  int tooltip_writes() const;

  std::map<std::string, std::shared_ptr<FakeMenuItem>> items;
  std::vector<std::string> order;
  std::function<void(const std::string&)> on_select;

 private:
  mutable std::mutex mutex_;
  std::string tooltip_;
  int tooltip_writes_ = 0;
};

class FakeShell : public Shell {
 public:
  explicit FakeShell(Paths paths = {});

  // Keeps the hooks and calls setup; the test then drives them. Returns 0, or 101 when setup fails.
  int run(Hooks hooks) override;
  Hooks& hooks() { return hooks_; }

  void show_window() override;
  void hide_window() override;
  void unminimize_window() override;
  void focus_window() override;
  std::optional<bool> window_visible() override;
  void emit(std::string_view event, const Json& payload) override;
  void post_to_ui(std::function<void()> work) override;
  // The ask reaches the page once the "UI thread" runs (run_ui); the page answers when the test says so.
  void ask_page(std::function<void()> answered) override;
  void exit(int code) override;
  std::shared_ptr<Tray> create_tray(const std::string& id, const TrayImage& image,
                                    const std::vector<MenuItemSpec>& menu,
                                    std::function<void(const std::string&)> on_select) override;
  std::shared_ptr<Tray> tray(const std::string& id) override;
  const Paths& paths() const override { return paths_; }
  CredentialStore& credentials() override { return credentials_store; }
  Autostart& autostart() override { return autostart_facility; }
  Desktop& desktop() override { return desktop_facility; }
  void open_panel(const std::string& url, const std::string& user, const std::string& password) override {
    std::lock_guard lock(panels_mutex);
    if (!panel_fail_with.empty()) throw std::runtime_error(panel_fail_with);
    panels.push_back({url, user, password});
  }
  struct OpenedPanel {
    std::string url, user, password;
  };
  std::mutex panels_mutex;
  std::vector<OpenedPanel> panels;
  std::string panel_fail_with;  // when set, opening a panel fails with this text

  // Runs the work posted to the "UI thread" so far; returns how many items ran.
  int run_ui();
  // The page answers every ask that has reached it (see ask_page); returns how many.
  int answer_page();

  struct Emitted {
    std::string event;
    Json payload;
  };
  std::vector<Emitted> emitted() const;
  std::vector<Emitted> emitted(std::string_view event) const;
  std::vector<std::string> window_calls() const;  // "show", "hide", "unminimize", "focus"
  std::optional<int> exit_code() const;
  // The tray built last (nullptr before), and what it was built from.
  std::shared_ptr<FakeTray> fake_tray() const;
  std::optional<std::string> tray_id() const;
  TrayImage tray_image() const;
  // Makes the next create_tray throw Failure with this text.
  void fail_tray_with(std::string text);

  void set_paths(Paths paths) { paths_ = std::move(paths); }  // before anything reads them
  void set_window_exists(bool exists);
  void set_visible(bool visible);

  FakeCredentialStore credentials_store;
  FakeAutostart autostart_facility;
  FakeDesktop desktop_facility;

 private:
  Paths paths_;
  Hooks hooks_;
  mutable std::mutex mutex_;
  bool window_exists_ = true;
  bool visible_ = false;
  std::vector<std::string> window_calls_;
  std::vector<Emitted> emitted_;
  std::deque<std::function<void()>> ui_queue_;
  std::vector<std::function<void()>> page_asks_;  // reached the page, not answered yet
  std::optional<int> exit_code_;
  std::shared_ptr<FakeTray> tray_;
  std::optional<std::string> tray_id_;
  TrayImage tray_image_;
  std::optional<std::string> tray_failure_;
};

}  // namespace durnavel::shell
