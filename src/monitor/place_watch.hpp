#pragma once
// Sees the companies folder renamed, removed or made at its place the moment it happens: the engine's own
// watcher scans a swapped folder about a second later (its delay), and takes every file missing there as
// deleted. The refresh this starts pauses another folder put at the place before that scan. It watches
// the folder above the place, for entries of the folder's name; what lies higher up is not watched.
#include <sys/inotify.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/asio.hpp"

namespace durnavel::monitor {

class PlaceWatch : public std::enable_shared_from_this<PlaceWatch> {
 public:
  // Without inotify (no more watches allowed) it watches nothing; the refreshes still look at the place.
  static std::shared_ptr<PlaceWatch> start(asio::any_io_executor executor, std::function<void()> on_change);
  ~PlaceWatch();
  PlaceWatch(const PlaceWatch&) = delete;
  PlaceWatch& operator=(const PlaceWatch&) = delete;

  // Watches the place `folder_path` from now on (each refresh tells it; the same place again changes
  // nothing). Safe from any thread.
  void watch(const std::string& folder_path);
  // Ends the watch; `on_change` is not called afterwards.
  void stop();

 private:
  PlaceWatch(asio::any_io_executor executor, std::function<void()> on_change);
  void wait();
  // Reads what is there; answers whether an event named the folder or the watched folder itself went.
  bool read_events();

  asio::posix::stream_descriptor inotify_;
  const std::function<void()> on_change_;
  std::mutex mutex_;
  int watch_ = -1;
  std::string parent_;
  std::string name_;
  bool stopped_ = false;
};

}  // namespace durnavel::monitor
