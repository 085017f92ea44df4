#pragma once
// Commands whose answers may be large, read by the page from its own scheme instead of the command channel:
// GET /read/<command>?<arguments as percent-encoded JSON>. The answer's JSON text is the response body, which
// the page reads as it arrives (a command may send its answer's beginning ahead of the rest); a failure comes
// back with status 422 as the command channel's failure answer ({"ok":false,"value":text}, with its kind and
// item when it has them). Only the commands named here can be read this way, and only
// by the application's own page.
#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/command_call.hpp"

namespace durnavel::gtk {

class PageReads {
 public:
  using Route = std::function<bool(shell::CommandCall&)>;
  explicit PageReads(Route route) : route_(std::move(route)) {}

  // The path under the page's scheme below which the commands are read.
  static constexpr std::string_view kPathPrefix = "/read/";

  // Whether `command` may be read over the scheme.
  static bool readable(std::string_view command);

  // Runs the command `path` names and answers `request` with its answer, whenever that comes. UI thread.
  void serve(WebKitURISchemeRequest* request, std::string_view path);

 private:
  Route route_;
};

}  // namespace durnavel::gtk
