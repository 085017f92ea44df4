#pragma once
// What the application needs of the desktop shell: the window `main`, the page's events, the UI thread,
// the tray, exit, and the facilities. The product implements it with GTK and WebKitGTK (shell/gtk); tests
// use the fake (shell/fake). Nothing outside shell/gtk touches GTK, WebKit, AppIndicator, libsecret or GIO.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/facilities.hpp"
#include "shell/hooks.hpp"

namespace durnavel::shell {

// Objects keep the order in which their keys were written: answers and events have fixed key orders.
using Json = nlohmann::ordered_json;

// One item of the tray menu; an empty id makes a separator.
struct MenuItemSpec {
  std::string id;
  std::string text;
  bool enabled = true;
};

// A menu item that others may rewrite later. Safe to call from any thread.
class MenuItem {
 public:
  virtual ~MenuItem() = default;
  virtual void set_text(const std::string& text) = 0;
  virtual void set_enabled(bool enabled) = 0;
};

// A tray icon with its menu. The menu opens on a left click as on a right click; a click on the icon does
// nothing else. Where the desktop shows no tray the icon simply is not seen.
class Tray {
 public:
  virtual ~Tray() = default;
  // The menu item with this id (nullptr for none); its handle stays valid as long as it is held.
  virtual std::shared_ptr<MenuItem> item(const std::string& id) = 0;
  virtual void set_tooltip(const std::string& text) = 0;  // any thread
};

struct TrayImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> rgba;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Sets the facilities up in order (a second start hands its arguments over and ends here with 0), creates
  // the hidden window `main`, calls hooks.setup and runs the event loop. Returns the exit code.
  virtual int run(Hooks hooks) = 0;

  // The window `main`. Operations done on the user's behalf ignore their errors. UI thread only.
  virtual void show_window() = 0;
  virtual void hide_window() = 0;
  virtual void unminimize_window() = 0;
  virtual void focus_window() = 0;
  // nullopt when the window does not exist or the query fails. Any thread (it asks the UI thread).
  virtual std::optional<bool> window_visible() = 0;

  // Sends an event to the page. Any thread; failures are ignored.
  virtual void emit(std::string_view event, const Json& payload) = 0;

  // Runs `work` on the UI thread. Any thread.
  virtual void post_to_ui(std::function<void()> work) = 0;

  // A round trip through the page: a small script run in it, `answered` called on the UI thread once its
  // answer is back. A page whose own process hangs never answers, though the window's thread may; nor does
  // a window whose thread is blocked, or no page at all. Any thread; `answered` is called at most once.
  virtual void ask_page(std::function<void()> answered) = 0;

  // Ends the event loop; the process ends with `code` after the final exit event. Any thread.
  virtual void exit(int code) = 0;

  // Builds the tray icon `id` with its menu and keeps it until the application exits; menu selections
  // arrive on the UI thread with the item's id. UI thread. Throws Failure when the tray cannot be made.
  virtual std::shared_ptr<Tray> create_tray(const std::string& id, const TrayImage& image,
                                            const std::vector<MenuItemSpec>& menu,
                                            std::function<void(const std::string&)> on_select) = 0;
  // The tray icon `id` built before, or nullptr. Any thread.
  virtual std::shared_ptr<Tray> tray(const std::string& id) = 0;

  // Opens `url` (a local web panel that asks for a login) in a window of the application's own, which
  // answers that login with `user` and `password`, for `url`'s origin only, without the user typing them.
  // UI thread. Throws Failure when the window cannot be made.
  virtual void open_panel(const std::string& url, const std::string& user, const std::string& password) = 0;

  virtual const Paths& paths() const = 0;
  virtual CredentialStore& credentials() = 0;
  virtual Autostart& autostart() = 0;
  virtual Desktop& desktop() = 0;
};

}  // namespace durnavel::shell
