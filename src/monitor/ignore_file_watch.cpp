#include "monitor/ignore_file_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "monitor/check_again.hpp"
#include "monitor/monitor_state.hpp"

namespace durnavel::monitor {

namespace {

// The folder is watched rather than the file: a file replaced by a rename is a new file, which a watch of
// the old one never hears of, and a file not there yet can still come.
constexpr std::uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                        IN_EXCL_UNLINK;

struct FolderNews {
  bool changed = false;  // the ignore file changed, or events were lost
  bool lost = false;     // the watch of the folder is over
};

// What a read of the watch's events says of the folder watched as `watch` (events of a watch given up
// before, whose last ones still arrive, say nothing).
FolderNews read_news(std::string_view events, int watch) {
  FolderNews news;
  for (std::size_t at = 0; at + sizeof(inotify_event) <= events.size();) {
    inotify_event event{};
    std::memcpy(&event, events.data() + at, sizeof event);
    // The name ends with at least one NUL within its length.
    const std::string_view name = event.len > 0 && at + sizeof event + event.len <= events.size()
                                      ? std::string_view(events.data() + at + sizeof event)
                                      : std::string_view();
    at += sizeof event + event.len;
    if (event.mask & IN_Q_OVERFLOW) news.changed = true;
    if (event.wd != watch) continue;
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
      news.lost = true;
    else if (name == kIgnoreFileName)
      news.changed = true;
  }
  return news;
}

}  // namespace

std::shared_ptr<IgnoreFileWatch> IgnoreFileWatch::start(asio::any_io_executor executor,
                                                        std::chrono::milliseconds settle,
                                                        std::function<Task<void>()> look) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) throw Failure(fmt::format("watch the ignore file: {}", std::strerror(errno)));
  std::shared_ptr<IgnoreFileWatch> watch(
      new IgnoreFileWatch(std::move(executor), settle, std::move(look), fd));
  asio::co_spawn(
      watch->strand_, [watch]() { return watch->read_events(); }, asio::detached);
  return watch;
}

IgnoreFileWatch::IgnoreFileWatch(asio::any_io_executor executor, std::chrono::milliseconds settle,
                                 std::function<Task<void>()> look, int inotify_fd)
    : strand_(asio::make_strand(std::move(executor))),
      settle_(settle),
      look_(std::move(look)),
      inotify_(strand_, inotify_fd) {}

IgnoreFileWatch::~IgnoreFileWatch() = default;

void IgnoreFileWatch::follow(std::optional<std::string> folder) {
  asio::post(strand_, [self = shared_from_this(), folder = std::move(folder)] { self->arm(folder); });
}

std::optional<std::string> IgnoreFileWatch::watched() const {
  std::lock_guard lock(watched_mutex_);
  return watched_;
}

void IgnoreFileWatch::arm(const std::optional<std::string>& folder) {
  if (folder == folder_ && (watch_ >= 0 || !folder)) return;
  disarm();
  folder_ = folder;
  if (!folder) return;
  const int watch = inotify_add_watch(inotify_.native_handle(), folder->c_str(), kFolderEvents);
  if (watch < 0) {
    // Tried again at every overview: logged once for each cause, not every few seconds.
    const std::string refusal = fmt::format("{}: {}", *folder, std::strerror(errno));
    if (refusal != last_refusal_) log::info(log::target::lib, "ignore file not watched in {}", refusal);
    last_refusal_ = refusal;
    return;
  }
  last_refusal_.clear();
  watch_ = watch;
  std::lock_guard lock(watched_mutex_);
  watched_ = folder;
}

void IgnoreFileWatch::disarm() {
  if (watch_ >= 0) inotify_rm_watch(inotify_.native_handle(), watch_);
  watch_ = -1;
  std::lock_guard lock(watched_mutex_);
  watched_.reset();
}

Task<void> IgnoreFileWatch::read_events() {
  alignas(inotify_event) std::array<char, 8192> buffer{};
  for (;;) {
    std::size_t length = 0;
    try {
      length = co_await inotify_.async_read_some(asio::buffer(buffer), asio::use_awaitable);
    } catch (const boost::system::system_error& e) {
      log::warn(log::target::lib, "ignore file watch ended: {}", e.what());
      co_return;
    }
    const auto news = read_news(std::string_view(buffer.data(), length), watch_);
    if (news.lost) {
      // The folder went, or was moved away with the watch on it: the next overview arms at its place.
      // (A watch the system ended already is refused here, to no harm.)
      inotify_rm_watch(inotify_.native_handle(), watch_);
      watch_ = -1;
      std::lock_guard lock(watched_mutex_);
      watched_.reset();
    }
    const bool changed = news.changed;
    if (changed) this->changed();
  }
}

void IgnoreFileWatch::changed() {
  const std::uint64_t change = ++changes_;
  asio::co_spawn(
      strand_, [self = shared_from_this(), change] { return self->look_when_still(change); }, asio::detached);
}

Task<void> IgnoreFileWatch::look_when_still(std::uint64_t change) {
  asio::steady_timer timer(strand_, settle_);
  co_await timer.async_wait(asio::use_awaitable);
  if (change != changes_) co_return;  // a later change waits its own while
  if (looking_) {
    look_again_ = true;
    co_return;
  }
  looking_ = true;
  do {
    look_again_ = false;
    try {
      co_await look_();
    } catch (const std::exception& e) {
      log::info(log::target::lib, "ignore file changed; the engine could not look: {}", e.what());
    }
  } while (look_again_);
  looking_ = false;
}

void watch_ignore_file(App& app) {
  auto monitor = app.state().try_get<MonitorState>();
  if (!monitor) return;
  std::shared_ptr<IgnoreFileWatch> watch;
  try {
    watch = IgnoreFileWatch::start(app.runtime().executor(), kIgnoreFileSettle,
                                   [&app]() -> Task<void> { co_await check_folder_again(app); });
  } catch (const Failure& failure) {
    log::warn(log::target::lib, "{}", failure.what());
    return;
  }
  app.state().manage(watch);
  monitor->set_overview_observer([weak = std::weak_ptr(watch)](const SyncOverview& overview) {
    // An engine that could not be read says nothing of where the folder is.
    if (overview.state == SyncState::Starting) return;
    if (auto watch = weak.lock()) watch->follow(overview.folder_path);
  });
}

}  // namespace durnavel::monitor
