#pragma once
// The main window's lifecycle: shown once the page has reported ready (or by a watchdog when it never
// does), hidden instead of closed, with the user's activity and the page's busy flag for the self-update.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "dispatch/app.hpp"
#include "shell/hooks.hpp"

namespace durnavel::window {

inline constexpr std::string_view kVisibilityEvent = "window:visibility";
// How long a show asked for before the page is ready waits for it.
inline constexpr std::chrono::seconds kReadyWatchdogDelay{3};

// Shows, un-minimises and focuses the window, records activity and tells the page; before the page is
// ready it only remembers the request and starts a watchdog. UI thread.
void show_main(App& app);

// Hides the window, tells the page, and starts installing a waiting update. UI thread.
void hide_main(App& app);

// The watchdog that a show before readiness starts: after 3 s, if the page still has not reported ready,
// it marks it ready and shows the window anyway. Runs on the runtime.
Task<void> ready_watchdog(App& app);

// The self-update's install of a waiting update, run each time the window is hidden. Set by the
// self-update at start-up; until then hiding installs nothing.
using InstallPending = std::function<Task<void>(App&)>;
void set_install_pending(InstallPending install);
Task<void> install_after_hide(App& app);

// The page's commands (UI thread).
void ui_ready(App& app);
bool window_visible(App& app);
void set_ui_busy(App& app, bool busy);
void ui_activity(App& app);

// For the self-update: true when no update should be installed now. Any thread.
bool should_wait(App& app);

// The shell's window events. Returns true to keep the window from closing.
bool on_window_event(App& app, shell::WindowEvent event);

// A second start of the program handed its arguments over: show the window unless it asked to stay hidden.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace durnavel::window
