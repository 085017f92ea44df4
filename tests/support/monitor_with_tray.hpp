#pragma once
// A MonitorState on a fake shell whose tray `main` has the status line and the pause item the monitor
// writes, as start-up builds them.
#include <memory>

#include "app/tray_menu.hpp"
#include "monitor/monitor_state.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/instant_clock.hpp"

namespace durnavel::test {

struct MonitorWithTray {
  shell::FakeShell shell;
  InstantClock clock;
  monitor::MonitorState monitor{clock.now};
  std::shared_ptr<shell::FakeTray> tray;

  MonitorWithTray() {
    shell.create_tray("main", {}, tray_menu_entries(), {});
    tray = shell.fake_tray();
    monitor.set_status_item(tray->items["status"]);
    monitor.set_pause_item(tray->items["toggle_pause"]);
  }

  // Every write to the tooltip, the status line and the pause item so far.
  int tray_writes() const {
    return tray->tooltip_writes() + tray->items["status"]->writes() + tray->items["toggle_pause"]->writes();
  }
};

}  // namespace durnavel::test
