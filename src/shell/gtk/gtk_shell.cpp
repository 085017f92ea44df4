#include "shell/gtk/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "base/log_file.hpp"
#include "base/private_folder.hpp"
#include "shell/app_folders.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/autostart_xdg.hpp"
#include "shell/gtk/command_channel.hpp"
#include "shell/gtk/context_menu.hpp"
#include "shell/gtk/desktop_gio.hpp"
#include "shell/gtk/display_loss.hpp"
#include "shell/gtk/glib_log_writer.hpp"
#include "shell/gtk/page_events.hpp"
#include "shell/gtk/page_facilities.hpp"
#include "shell/gtk/page_policy.hpp"
#include "shell/gtk/page_reads.hpp"
#include "shell/gtk/page_round_trip.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/gtk/panel_window.hpp"
#include "shell/gtk/polite_signals.hpp"
#include "shell/gtk/secret_store.hpp"
#include "shell/gtk/tray_appindicator.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/gtk/web_view_memory.hpp"
#include "shell/gtk/window_geometry_gtk.hpp"
#include "shell/install_layout.hpp"
#include "shell/single_instance.hpp"

namespace durnavel::gtk {

namespace {

// The exit code of a start that ends at this step; none when the start goes on.
using StartEnd = std::optional<int>;

StartEnd start_failed(std::string_view why, int code = 101) {
  std::cerr << "error while building Durnavel Sync: " << why << "\n";
  return code;
}

// A crashed web process leaves a blank window behind: say so in the log and load the page again.
void reload_when_web_process_ends(WebKitWebView* view) {
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* web_view, WebKitWebProcessTerminationReason reason, gpointer) {
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                               : "was ended";
        log::warn(log::target::window, "the page's web process {}; reloading the page", why);
        webkit_web_view_reload(web_view);
      }),
      nullptr);
}

// The window as the configuration describes it (title, sizes, frame, place), still empty. `view` is the
// page it will hold, made see-through with it.
GtkWidget* new_window(const config::WindowConfig& w, WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), w.width, w.height);
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), w.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), w.decorations);
  if (w.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // Transparency only where a compositor can show what lies behind; elsewhere it would paint black.
  if (w.transparent && gdk_screen_is_composited(gtk_widget_get_screen(window))) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  return window;
}

}  // namespace

struct GtkShell::Impl {
  Impl(const config::AppConfig& c, std::vector<std::string> a)
      : config(c),
        args(std::move(a)),
        autostart(c.identifier, c.product_name, shell::launch_path_for(current_executable())),
        facilities(
            c, autostart, [this](int code) { request_exit(code); },
            [this](const std::string& event, const shell::Json& payload) { emit_now(event, payload); }),
        channel([this] { return is_own_page(config, webkit_web_view_get_uri(view)); },
                [this](shell::CommandCall& call) { return route(call); }),
        reads([this](shell::CommandCall& call) { return route(call); }),
        automation_hook(window, view, [this] { request_exit(0); }) {}

  const config::AppConfig& config;
  std::vector<std::string> args;
  shell::Paths paths;
  shell::Hooks hooks;
  std::unique_ptr<shell::SingleInstance> instance;
  GioDesktop desktop;
  SecretStore credentials;
  std::mutex trays_mutex;
  std::map<std::string, std::shared_ptr<shell::Tray>> trays;
  XdgAutostart autostart;
  PageFacilities facilities;

  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  bool automation = false;
  CommandChannel channel;
  PageReads reads;
  PageEvents events;
  AutomationHook automation_hook;

  std::mutex exit_mutex;
  std::optional<int> exit_code;
  bool loop_running = false;
  // Set once the UI thread has taken up an exit: from then on the exit is its own.
  std::atomic<bool> exit_answered{false};
  static constexpr std::chrono::milliseconds kExitAnswerLimit{5000};
  static constexpr std::chrono::milliseconds kExitAnswerPoll{50};

  // Only events the page has subscribed to reach it.
  void emit_now(const std::string& event, const shell::Json& payload) {
    if (!view || !facilities.listens_to(event)) return;
    events.emit(event, payload);
  }

  // Facility commands are checked and answered there; the program's own commands go on unchecked.
  bool route(shell::CommandCall& call) {
    // Test builds: the stand-ins for the user at the picker and for a drop.
    if (automation && facilities.handle_automation(call)) return true;
    return facilities.handle(call, true) || (hooks.invoke && hooks.invoke(call));
  }

  // --- Start-up, in the order `GtkShell::run` takes the steps ---

  // Single instance: a second start hands its arguments over and ends here.
  StartEnd claim_single_instance() {
    const std::filesystem::path runtime_dir =
        std::filesystem::path(g_get_user_runtime_dir()) / config.identifier;
    try {
      instance = std::make_unique<shell::SingleInstance>(runtime_dir);
      auto role = instance->acquire([this](shell::SecondStart start) {
        gtk::post_to_ui([this, start = std::move(start)] {
          if (hooks.on_second_instance) hooks.on_second_instance(start.args, start.cwd);
        });
      });
      if (role == shell::SingleInstance::Role::Secondary) {
        char* cwd = g_get_current_dir();
        const bool taken = shell::SingleInstance::hand_over(runtime_dir, {args, cwd});
        g_free(cwd);
        if (!taken) std::cerr << "Durnavel Sync is already running but did not answer\n";
        return 0;
      }
    } catch (const Failure& failure) {
      return start_failed(failure.what());
    }
    return std::nullopt;
  }

  // Logging: the program's log file, in the log folder.
  StartEnd open_log_file() {
    try {
      log::install_file(paths.log_dir / (config.product_name + ".log"));
    } catch (const Failure& failure) {
      return start_failed(failure.what());
    }
    return std::nullopt;
  }

  StartEnd open_display() {
    if (!gtk_init_check(nullptr, nullptr))
      return start_failed("cannot open display", shell::kNoDisplayExitCode);
    return std::nullopt;
  }

  // A polite request to end is an ordinary quit. It is heard off the UI thread: when that thread does not
  // take it up in time (blocked), the program ends without it, the engine stopped first, with the code
  // SIGTERM itself would leave: still an end that was asked for.
  void quit_on_polite_signals() {
    watch_polite_signals([this](int) {
      request_exit(0);
      for (auto waited = std::chrono::milliseconds(0); waited < kExitAnswerLimit; waited += kExitAnswerPoll) {
        if (exit_answered.load()) return;
        std::this_thread::sleep_for(kExitAnswerPoll);
      }
      if (exit_answered.load()) return;
      log::warn(log::target::lib, "the window's thread did not take up the request to end within {}s; ending",
                kExitAnswerLimit.count() / 1000);
      if (hooks.on_exit_unanswered) hooks.on_exit_unanswered();
      std::fflush(nullptr);
      std::_Exit(shell::kUnansweredExitCode);
    });
  }

  // The display went away under the window (the session's end): GTK can do nothing more, so the final
  // exit's hooks run here, on the UI thread, which has thereby taken the end up.
  [[noreturn]] void end_without_display() {
    exit_answered = true;
    if (hooks.on_run_event) hooks.on_run_event(shell::RunEvent::Exit);
    instance.reset();
    std::fflush(nullptr);
    std::_Exit(shell::kNoDisplayExitCode);
  }

  // The window and its page: hidden, the page loading. Each step works on what the steps before it made.
  void build_window() {
    create_web_context();
    WebKitUserContentManager* content = create_web_view();
    window = new_window(config.window, view);
    put_view_in_window(content);
    connect_window_signals();
    realize_hidden_and_load_page();
  }

  // The page's context, serving the page from its own scheme.
  void create_web_context() {
    context = new_web_context(config, paths.log_dir, automation);
    register_page_scheme(context, config, events, reads);
  }

  // The view, its command channel attached, kept on the page and to its own menus. Answers its content
  // manager, which the facilities take once the view is in its window.
  WebKitUserContentManager* create_web_view() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    channel.attach(content);

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                        nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    apply_memory_policy(context, settings);
    webkit_settings_set_enable_developer_extras(settings, automation ? TRUE : FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    reload_when_web_process_ends(view);
    keep_on_own_page(view, config);
    keep_menus_to_text_editing(view);
    return content;
  }

  // The view goes into the window, and the page's facilities onto both.
  void put_view_in_window(WebKitUserContentManager* content) {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    facilities.attach(GTK_WINDOW(window), view, content);
    g_object_unref(content);
    // A page loaded anew starts without subscriptions.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event != WEBKIT_LOAD_STARTED) return;
                       auto* impl = static_cast<Impl*>(self);
                       impl->facilities.page_reloaded();
                       impl->events.page_reloaded();
                     }),
                     this);
    gtk_widget_show(GTK_WIDGET(view));
  }

  // The window's close request and focus go to the program; its end leaves no dangling widgets.
  void connect_window_signals() {
    g_signal_connect(window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* impl = static_cast<Impl*>(self);
                       if (impl->automation) return FALSE;  // the driver closes the session
                       const bool keep = impl->hooks.on_window_event &&
                                         impl->hooks.on_window_event(shell::WindowEvent::CloseRequested);
                       return keep ? TRUE : FALSE;
                     }),
                     this);
    g_signal_connect(window, "focus-in-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* impl = static_cast<Impl*>(self);
                       if (impl->hooks.on_window_event)
                         impl->hooks.on_window_event(shell::WindowEvent::Focused);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window, "focus-out-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* impl = static_cast<Impl*>(self);
                       if (impl->hooks.on_window_event)
                         impl->hooks.on_window_event(shell::WindowEvent::Unfocused);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       impl->window = nullptr;
                       impl->view = nullptr;
                     }),
                     this);
  }

  void realize_hidden_and_load_page() {
    const auto& w = config.window;
    // Size and place as the user left them (never the visibility), before the window exists on screen.
    apply_saved_geometry(GTK_WINDOW(window), paths.app_data_dir, w.width, w.height, w.label);
    gtk_widget_realize(window);  // the window exists from the start, hidden
    if (automation) automation_hook.connect(context);
    webkit_web_view_load_uri(view, page_url(config).c_str());
  }

  // The program's start-up hook, once the window exists; its failure ends the start.
  StartEnd run_setup_hook() {
    try {
      if (hooks.setup) hooks.setup();
    } catch (const FatalStartup& failure) {
      std::cerr << failure.what() << "\n";
      return 101;
    } catch (const std::exception& failure) {
      std::cerr << "Failed to setup app: error encountered during setup hook: " << failure.what() << "\n";
      return 101;
    }
    return std::nullopt;
  }

  // The main loop, until an exit is asked for; not at all when one was asked for during start-up.
  void run_main_loop() {
    bool exit_already = false;
    {
      std::lock_guard lock(exit_mutex);
      loop_running = true;
      exit_already = exit_code.has_value();
    }
    if (!exit_already) gtk_main();
  }

  // Final exit: the geometry, the hooks, then the shell's clean-up. Answers the exit code asked for.
  int finish() {
    exit_answered = true;
    if (window) save_geometry(GTK_WINDOW(window), paths.app_data_dir, config.window.label);
    if (hooks.on_run_event) hooks.on_run_event(shell::RunEvent::Exit);
    if (window) gtk_widget_hide(window);
    {
      std::lock_guard trays_lock(trays_mutex);
      trays.clear();
    }
    // The process ends without destructors: give up the instance (its socket file goes) here.
    instance.reset();
    std::lock_guard lock(exit_mutex);
    return exit_code.value_or(0);
  }

  void request_exit(int code) {
    {
      std::lock_guard lock(exit_mutex);
      if (exit_code) return;
      exit_code = code;
    }
    gtk::post_to_ui([this] {
      exit_answered = true;
      if (loop_running) gtk_main_quit();
    });
  }
};

void GtkShell::prepare_process() { switch_off_memory_watch(); }

GtkShell::GtkShell(const config::AppConfig& config, std::vector<std::string> args)
    : impl_(std::make_unique<Impl>(config, std::move(args))) {
  const std::filesystem::path data = g_get_user_data_dir();
  impl_->paths.app_data_dir = data / config.identifier;
  impl_->paths.log_dir = shell::log_folder(config.identifier);
  // The program's own folders are the user's alone, also where an earlier version left them open.
  keep_folder_private(impl_->paths.app_data_dir);
  if (!impl_->paths.log_dir.empty()) {
    keep_folder_private(impl_->paths.log_dir.parent_path());
    keep_folder_private(impl_->paths.log_dir);
  }
#ifdef DURNAVEL_AUTOMATION
  for (const auto& arg : impl_->args) {
    if (arg == "--automation") impl_->automation = true;
  }
#endif
}

GtkShell::~GtkShell() = default;

// The start-up steps in their order: each later one relies on those before it. A step that ends the start
// answers the exit code.
int GtkShell::run(shell::Hooks hooks) {
  Impl& s = *impl_;
  s.hooks = std::move(hooks);
  mark_ui_thread();

  if (auto end = s.claim_single_instance()) return *end;
  if (auto end = s.open_log_file()) return *end;
  // GLib's, GTK's and WebKit's own messages go to our log, from before GTK starts.
  send_glib_messages_to_log();
  if (auto end = s.open_display()) return *end;
  end_when_display_lost([&s] { s.end_without_display(); });
  s.quit_on_polite_signals();

  s.build_window();
  if (s.hooks.on_run_event) s.hooks.on_run_event(shell::RunEvent::Ready);
  if (auto end = s.run_setup_hook()) return *end;

  s.run_main_loop();
  return s.finish();
}

// Window operations may be asked for from any thread; GTK is touched only on the UI thread.
void GtkShell::show_window() {
  run_on_ui([this] {
    if (impl_->window) gtk_widget_show(impl_->window);
  });
}
void GtkShell::hide_window() {
  run_on_ui([this] {
    if (impl_->window) gtk_widget_hide(impl_->window);
  });
}
void GtkShell::unminimize_window() {
  run_on_ui([this] {
    if (impl_->window) gtk_window_deiconify(GTK_WINDOW(impl_->window));
  });
}
void GtkShell::focus_window() {
  run_on_ui([this] {
    if (impl_->window) gtk_window_present(GTK_WINDOW(impl_->window));
  });
}

std::optional<bool> GtkShell::window_visible() {
  auto query = [this]() -> std::optional<bool> {
    if (!impl_->window) return std::nullopt;
    return gtk_widget_get_visible(impl_->window) != FALSE;
  };
  if (is_ui_thread()) return query();
  auto promise = std::make_shared<std::promise<std::optional<bool>>>();
  auto answer = promise->get_future();
  post_to_ui([promise, query] { promise->set_value(query()); });
  if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

void GtkShell::emit(std::string_view event, const shell::Json& payload) {
  post_to_ui([this, event = std::string(event), payload] { impl_->emit_now(event, payload); });
}

void GtkShell::post_to_ui(std::function<void()> work) { gtk::post_to_ui(std::move(work)); }

void GtkShell::ask_page(std::function<void()> answered) {
  post_to_ui(
      [this, answered = std::move(answered)]() mutable { gtk::ask_page(impl_->view, std::move(answered)); });
}

void GtkShell::exit(int code) { impl_->request_exit(code); }

std::shared_ptr<shell::Tray> GtkShell::create_tray(const std::string& id, const shell::TrayImage& image,
                                                   const std::vector<shell::MenuItemSpec>& menu,
                                                   std::function<void(const std::string&)> on_select) {
  auto tray = make_appindicator_tray(impl_->config.identifier + "." + id, image, menu, std::move(on_select));
  std::lock_guard lock(impl_->trays_mutex);
  impl_->trays[id] = tray;
  return tray;
}

std::shared_ptr<shell::Tray> GtkShell::tray(const std::string& id) {
  std::lock_guard lock(impl_->trays_mutex);
  auto found = impl_->trays.find(id);
  return found == impl_->trays.end() ? nullptr : found->second;
}
void GtkShell::open_panel(const std::string& url, const std::string& user, const std::string& password) {
  open_panel_window(url, user, password);
}
const shell::Paths& GtkShell::paths() const { return impl_->paths; }
shell::CredentialStore& GtkShell::credentials() { return impl_->credentials; }
shell::Autostart& GtkShell::autostart() { return impl_->autostart; }
shell::Desktop& GtkShell::desktop() { return impl_->desktop; }

}  // namespace durnavel::gtk
