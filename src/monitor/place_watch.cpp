#include "monitor/place_watch.hpp"

#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>

namespace durnavel::monitor {

namespace {

constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

}  // namespace

std::shared_ptr<PlaceWatch> PlaceWatch::start(asio::any_io_executor executor,
                                              std::function<void()> on_change) {
  std::shared_ptr<PlaceWatch> watch(new PlaceWatch(std::move(executor), std::move(on_change)));
  if (watch->inotify_.is_open()) watch->wait();
  return watch;
}

PlaceWatch::PlaceWatch(asio::any_io_executor executor, std::function<void()> on_change)
    : inotify_(executor), on_change_(std::move(on_change)) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd >= 0) inotify_.assign(fd);
}

PlaceWatch::~PlaceWatch() { stop(); }

void PlaceWatch::watch(const std::string& folder_path) {
  const std::filesystem::path place = std::filesystem::path(folder_path).lexically_normal();
  std::string parent = place.parent_path().string();
  std::string name = place.filename().string();
  const std::lock_guard lock(mutex_);
  if (stopped_ || !inotify_.is_open() || name.empty() || (parent == parent_ && name == name_)) return;
  if (watch_ >= 0) ::inotify_rm_watch(inotify_.native_handle(), watch_);
  watch_ =
      ::inotify_add_watch(inotify_.native_handle(), parent.c_str(), kEntryEvents | kSelfEvents | IN_ONLYDIR);
  // Not watched (missing, unreadable): tried again at the next refresh.
  parent_ = watch_ >= 0 ? std::move(parent) : std::string();
  name_ = std::move(name);
}

void PlaceWatch::stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  boost::system::error_code ignored;
  inotify_.close(ignored);
}

void PlaceWatch::wait() {
  inotify_.async_wait(asio::posix::stream_descriptor::wait_read,
                      [self = shared_from_this()](const boost::system::error_code& error) {
                        if (error) return;  // closed
                        if (self->read_events() && self->on_change_) self->on_change_();
                        const std::lock_guard lock(self->mutex_);
                        if (!self->stopped_) self->wait();
                      });
}

bool PlaceWatch::read_events() {
  const std::lock_guard lock(mutex_);
  if (stopped_) return false;
  bool named = false;
  alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
  for (;;) {
    const ssize_t got = ::read(inotify_.native_handle(), buffer.data(), buffer.size());
    if (got <= 0) break;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* event_name = buffer.data() + at + sizeof(inotify_event);
      at += sizeof(inotify_event) + event.len;
      if (event.wd != watch_) continue;
      if (event.mask & kSelfEvents) {
        // The folder above the place went: watched again at the next refresh.
        named = true;
        watch_ = -1;
        parent_.clear();
      } else if (event.len > 0 && name_ == event_name) {
        named = true;
      }
    }
  }
  return named;
}

}  // namespace durnavel::monitor
