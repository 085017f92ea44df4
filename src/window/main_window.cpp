#include "window/main_window.hpp"

#include <fmt/chrono.h>

#include <mutex>

#include "base/log.hpp"
#include "window/launch_reason.hpp"
#include "window/window_state.hpp"

namespace durnavel::window {

namespace {

// Window operations done on the user's behalf never stop on a failure.
template <typename F>
void ignoring_errors(F&& operation) {
  try {
    operation();
  } catch (const std::exception&) {
  }
}

void emit_visibility(App& app, bool visible) {
  if (const auto state = app.state().try_get<WindowState>()) state->visibility_changed(visible);
  ignoring_errors([&] { app.shell().emit(kVisibilityEvent, visible); });
}

std::mutex& install_mutex() {
  static std::mutex mutex;
  return mutex;
}

InstallPending& install_slot() {
  static InstallPending install;
  return install;
}

}  // namespace

void show_main(App& app) {
  const auto state = app.state().try_get<WindowState>();
  if (!state) return;
  if (!state->webview_ready.load()) {
    state->show_requested.exchange(true);
    app.runtime().spawn(ready_watchdog(app), log::target::window);
    return;
  }
  auto& shell = app.shell();
  ignoring_errors([&] { shell.show_window(); });
  ignoring_errors([&] { shell.unminimize_window(); });
  ignoring_errors([&] { shell.focus_window(); });
  state->record_activity();
  emit_visibility(app, true);
}

Task<void> ready_watchdog(App& app) {
  const auto state = app.state().try_get<WindowState>();
  if (!state) co_return;
  co_await state->clock().sleep(kReadyWatchdogDelay);
  // Of the first ready call and all the watchdogs, exactly one finds the page not yet ready.
  if (state->webview_ready.exchange(true)) co_return;
  log::warn(log::target::window, "window: webview not ready after {}; showing anyway", kReadyWatchdogDelay);
  app.shell().post_to_ui([&app] { show_main(app); });
}

void hide_main(App& app) {
  ignoring_errors([&] { app.shell().hide_window(); });
  emit_visibility(app, false);
  app.runtime().spawn(install_after_hide(app), log::target::autoupdate);
}

void set_install_pending(InstallPending install) {
  std::lock_guard lock(install_mutex());
  install_slot() = std::move(install);
}

Task<void> install_after_hide(App& app) {
  InstallPending install;
  {
    std::lock_guard lock(install_mutex());
    install = install_slot();
  }
  if (install) co_await install(app);
}

void ui_ready(App& app) {
  const auto state = app.state().try_get<WindowState>();
  if (!state) return;
  if (state->webview_ready.exchange(true)) return;  // only the first call of the process acts
  if (state->launch.shows_at_ready() || state->show_requested.load()) show_main(app);
}

bool window_visible(App& app) { return app.shell().window_visible().value_or(false); }

void set_ui_busy(App& app, bool busy) {
  if (const auto state = app.state().try_get<WindowState>()) state->ui_busy.store(busy);
}

void ui_activity(App& app) {
  if (const auto state = app.state().try_get<WindowState>()) state->record_activity();
}

bool should_wait(App& app) {
  const auto state = app.state().try_get<WindowState>();
  if (!state) return false;
  if (state->ui_busy.load()) return true;
  const bool visible = window_visible(app);
  return should_wait_decision(false, visible, state->last_activity(), state->clock().monotonic());
}

bool on_window_event(App& app, shell::WindowEvent event) {
  switch (event) {
    case shell::WindowEvent::CloseRequested:
      hide_main(app);
      return true;  // the window stays; the application lives on in the tray
    case shell::WindowEvent::Focused:
      ui_activity(app);
      return false;
    case shell::WindowEvent::Unfocused:
      return false;
  }
  return false;
}

void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& /*cwd*/) {
  if (!has_minimized_arg(args)) show_main(app);
}

}  // namespace durnavel::window
