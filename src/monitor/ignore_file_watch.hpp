#pragma once
// The companies folder's ignore file watched where the folder is now. The engine reads a file written by
// hand (or by another program) only at its next full scan, which may be an hour away, and until then the
// folder shows as up to date though the engine cannot read its list. A change of the file (written,
// replaced by a rename as editors save, removed) asks the engine to look once the file has been still for
// a moment, and the overview that follows tells what the engine found.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/asio.hpp"
#include "dispatch/app.hpp"

namespace durnavel::monitor {

inline constexpr std::string_view kIgnoreFileName = ".stignore";
// How long the file stays still before the engine is asked: an editor's save is several writes.
inline constexpr std::chrono::milliseconds kIgnoreFileSettle{500};

class IgnoreFileWatch : public std::enable_shared_from_this<IgnoreFileWatch> {
 public:
  // `look` runs on `executor` once changes have been still for `settle`; never two at once (a change
  // while one runs makes one more after it). Throws Failure when the system gives no watch at all.
  static std::shared_ptr<IgnoreFileWatch> start(asio::any_io_executor executor,
                                                std::chrono::milliseconds settle,
                                                std::function<Task<void>()> look);
  ~IgnoreFileWatch();
  IgnoreFileWatch(const IgnoreFileWatch&) = delete;
  IgnoreFileWatch& operator=(const IgnoreFileWatch&) = delete;

  // Watches the ignore file of the folder at `folder` (none: nothing). The watch is made again when the
  // folder differs from the one watched, or when the watched one went (removed or moved away) and a
  // folder stands at its place again. Any thread.
  void follow(std::optional<std::string> folder);

  // The folder watched now, for tests; none while no watch stands.
  std::optional<std::string> watched() const;

 private:
  IgnoreFileWatch(asio::any_io_executor executor, std::chrono::milliseconds settle,
                  std::function<Task<void>()> look, int inotify_fd);
  void arm(const std::optional<std::string>& folder);
  void disarm();
  void changed();
  Task<void> read_events();
  Task<void> look_when_still(std::uint64_t change);

  asio::strand<asio::any_io_executor> strand_;
  const std::chrono::milliseconds settle_;
  const std::function<Task<void>()> look_;
  asio::posix::stream_descriptor inotify_;
  // Touched on the strand only.
  std::optional<std::string> folder_;
  int watch_ = -1;
  std::uint64_t changes_ = 0;
  bool looking_ = false;
  bool look_again_ = false;
  std::string last_refusal_;
  // The folder watched, readable from any thread.
  mutable std::mutex watched_mutex_;
  std::optional<std::string> watched_;
};

// Starts the watch for the registered monitor: it follows the folder of each overview that goes out (a
// read that failed keeps the watch where it is) and, on a change, asks the engine to check the folder
// again and refreshes the overview. Registered in the state registry. A system without the watch is
// logged and left as it was.
void watch_ignore_file(App& app);

}  // namespace durnavel::monitor
