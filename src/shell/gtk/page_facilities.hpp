#pragma once
// Everything the page reaches through "plugin:" commands, put together for the GTK shell: the permission
// check, the facilities without a window, the HTTP client, the folder picker, drag regions and dropped
// files. The shell hands it each such call and asks it which events the page listens to.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "config/app_config.hpp"
#include "shell/event_subscriptions.hpp"
#include "shell/facilities.hpp"
#include "shell/facility_router.hpp"
#include "shell/gtk/drag_region.hpp"
#include "shell/gtk/drop_target.hpp"
#include "shell/http_facility.hpp"

namespace durnavel::gtk {

class PageFacilities {
 public:
  PageFacilities(const config::AppConfig& config, shell::Autostart& autostart, std::function<void(int)> exit,
                 EmitToPage emit);

  // Adds the drag-region script to the page and takes the window's drags and drops. UI thread, once.
  void attach(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* content);

  // False when `call` is not a facility command. UI thread.
  bool handle(const shell::CommandCall& call, bool from_own_page);

  // Test builds: the hooks that stand in for the user at the picker and for a drop. False when `call` is
  // not one of them.
  bool handle_automation(const shell::CommandCall& call);

  // Whether the page has subscribed to `event`.
  bool listens_to(std::string_view event) const { return events_.has_listener(event); }
  // The page was loaded anew: its subscriptions are gone.
  void page_reloaded() { events_.clear(); }

 private:
  bool answer_automation(const shell::CommandCall& call);

  const config::AppConfig& config_;
  shell::EventSubscriptions events_;
  shell::HttpFacility http_;
  shell::FacilityRouter router_;
  EmitToPage emit_;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<WindowMover> mover_;
  DropTarget* drop_ = nullptr;  // owned by the view
};

}  // namespace durnavel::gtk
