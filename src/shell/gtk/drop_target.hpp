#pragma once
// Files dragged onto the window are taken by the shell, not by the page: the page hears them as the
// events drag:enter {paths, position}, drag:over {position}, drag:drop {paths, position} and drag:leave.
// Only local files (file:// addresses) are reported, by their absolute paths; the page never gets a file.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace durnavel::gtk {

using EmitToPage = std::function<void(const std::string& event, const shell::Json& payload)>;

// The absolute local paths of a drop's addresses; anything but a local file:// address is left out.
std::vector<std::string> local_paths(const std::vector<std::string>& uris);

// Takes the drag-and-drop signals of `view` away from the page. The returned handler (owned by the view)
// is also what test builds call with a list of addresses.
class DropTarget {
 public:
  DropTarget(WebKitWebView* view, EmitToPage emit);
  // The drop of `uris` at (x, y) in the view: the same path the drop signal takes.
  void dropped(const std::vector<std::string>& uris, double x, double y);

 private:
  void entered(const std::vector<std::string>& uris, double x, double y);
  static shell::Json position(double x, double y);

  EmitToPage emit_;
  bool inside_ = false;         // a drag is over the view
  bool drop_pending_ = false;   // a drop waits for its data
  bool leave_pending_ = false;  // a leave may still turn out to be the start of a drop
  double x_ = 0, y_ = 0;
};

}  // namespace durnavel::gtk
