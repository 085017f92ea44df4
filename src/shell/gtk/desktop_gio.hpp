#pragma once
// The desktop facilities through GIO: the default handler of a file or URI, the file manager's D-Bus
// interface for showing an item, and the freedesktop trash.
#include <chrono>

#include "shell/facilities.hpp"

namespace durnavel::gtk {

class GioDesktop : public shell::Desktop {
 public:
  // `reveal_time_limit` bounds the wait for the file manager's answer; the call runs on the UI thread.
  explicit GioDesktop(std::chrono::milliseconds reveal_time_limit = std::chrono::seconds(3))
      : reveal_time_limit_(reveal_time_limit) {}

  // An absolute path or a URI, handed to its default application; never through a shell command line.
  void open(const std::string& path_or_uri) override;
  // Shows the item selected in the file manager (org.freedesktop.FileManager1.ShowItems); when no file
  // manager answers in time, opens the item's folder instead.
  void reveal(const std::filesystem::path& item) override;
  // The freedesktop trash, through the items' held directories (shell/freedesktop_trash.hpp).
  void trash(const std::vector<shell::TrashItem>& items) override;

 private:
  std::chrono::milliseconds reveal_time_limit_;
};

}  // namespace durnavel::gtk
