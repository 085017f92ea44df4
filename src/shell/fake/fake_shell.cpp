#include "shell/fake/fake_shell.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/failure.hpp"

namespace durnavel::shell {

std::optional<std::string> FakeCredentialStore::load(const std::string& service, const std::string& user) {
  std::lock_guard lock(mutex_);
  ++loads;
  if (fail_with) throw *fail_with;
  auto found = entries_.find({service, user});
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void FakeCredentialStore::save(const std::string& service, const std::string& user,
                               const std::string& secret) {
  std::lock_guard lock(mutex_);
  if (fail_with) throw *fail_with;
  entries_[{service, user}] = secret;
}

bool FakeCredentialStore::remove(const std::string& service, const std::string& user) {
  std::lock_guard lock(mutex_);
  if (fail_with) throw *fail_with;
  return entries_.erase({service, user}) > 0;
}

void FakeDesktop::open(const std::string& path_or_uri) {
  std::lock_guard lock(mutex);
  if (fail_with) throw Failure(*fail_with);
  opened.push_back(path_or_uri);
}

void FakeDesktop::reveal(const std::filesystem::path& item) {
  std::lock_guard lock(mutex);
  if (fail_with) throw Failure(*fail_with);
  revealed.push_back(item);
}

void FakeDesktop::trash(const std::vector<shell::TrashItem>& items) {
  std::lock_guard lock(mutex);
  if (fail_with) throw Failure(*fail_with);
  for (const auto& item : items) {
    // Through the held directory, as the real trash moves it.
    if (::unlinkat(item.directory, item.name.c_str(), 0) != 0) {
      throw Failure(item.path.string() + ": " + std::strerror(errno));
    }
    trashed.push_back(item.path);
  }
}

void FakeMenuItem::set_text(const std::string& t) {
  std::lock_guard lock(mutex_);
  text_ = t;
  ++writes_;
}
void FakeMenuItem::set_enabled(bool e) {
  std::lock_guard lock(mutex_);
  enabled_ = e;
  ++writes_;
}
std::string FakeMenuItem::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}
bool FakeMenuItem::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}
int FakeMenuItem::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::shared_ptr<MenuItem> FakeTray::item(const std::string& id) {
  auto found = items.find(id);
  return found == items.end() ? nullptr : found->second;
}
void FakeTray::set_tooltip(const std::string& text) {
  std::lock_guard lock(mutex_);
  tooltip_ = text;
  ++tooltip_writes_;
}
std::string FakeTray::tooltip() const {
  std::lock_guard lock(mutex_);
  return tooltip_;
}
int FakeTray::tooltip_writes() const {
  std::lock_guard lock(mutex_);
  return tooltip_writes_;
}

FakeShell::FakeShell(Paths paths) : paths_(std::move(paths)) {}

int FakeShell::run(Hooks hooks) {
  hooks_ = std::move(hooks);
  if (!hooks_.setup) return 0;
  try {
    hooks_.setup();
  } catch (const Failure&) {
    return 101;
  }
  return 0;
}

void FakeShell::show_window() {
  std::lock_guard lock(mutex_);
  window_calls_.push_back("show");
  if (window_exists_) visible_ = true;
}
void FakeShell::hide_window() {
  std::lock_guard lock(mutex_);
  window_calls_.push_back("hide");
  if (window_exists_) visible_ = false;
}
void FakeShell::unminimize_window() {
  std::lock_guard lock(mutex_);
  window_calls_.push_back("unminimize");
}
void FakeShell::focus_window() {
  std::lock_guard lock(mutex_);
  window_calls_.push_back("focus");
}
std::optional<bool> FakeShell::window_visible() {
  std::lock_guard lock(mutex_);
  if (!window_exists_) return std::nullopt;
  return visible_;
}
void FakeShell::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({std::string(event), payload});
}
void FakeShell::post_to_ui(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  ui_queue_.push_back(std::move(work));
}
void FakeShell::ask_page(std::function<void()> answered) {
  post_to_ui([this, answered = std::move(answered)]() mutable {
    std::lock_guard lock(mutex_);
    page_asks_.push_back(std::move(answered));
  });
}
int FakeShell::answer_page() {
  std::vector<std::function<void()>> asks;
  {
    std::lock_guard lock(mutex_);
    asks.swap(page_asks_);
  }
  for (auto& answered : asks) answered();
  return static_cast<int>(asks.size());
}
void FakeShell::exit(int code) {
  std::lock_guard lock(mutex_);
  if (!exit_code_) exit_code_ = code;
}

std::shared_ptr<Tray> FakeShell::create_tray(const std::string& id, const TrayImage& image,
                                             const std::vector<MenuItemSpec>& menu,
                                             std::function<void(const std::string&)> on_select) {
  std::lock_guard lock(mutex_);
  if (tray_failure_) throw Failure(*std::exchange(tray_failure_, std::nullopt));
  auto tray = std::make_shared<FakeTray>();
  for (const auto& spec : menu) {
    auto item = std::make_shared<FakeMenuItem>();
    item->text_ = spec.text;
    item->enabled_ = spec.enabled;
    tray->order.push_back(spec.id);
    if (!spec.id.empty()) tray->items[spec.id] = item;
  }
  tray->on_select = std::move(on_select);
  tray_ = tray;
  tray_id_ = id;
  tray_image_ = image;
  return tray;
}

std::shared_ptr<Tray> FakeShell::tray(const std::string& id) {
  std::lock_guard lock(mutex_);
  return tray_id_ == id ? tray_ : nullptr;
}

std::shared_ptr<FakeTray> FakeShell::fake_tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}
std::optional<std::string> FakeShell::tray_id() const {
  std::lock_guard lock(mutex_);
  return tray_id_;
}
TrayImage FakeShell::tray_image() const {
  std::lock_guard lock(mutex_);
  return tray_image_;
}
void FakeShell::fail_tray_with(std::string text) {
  std::lock_guard lock(mutex_);
  tray_failure_ = std::move(text);
}

int FakeShell::run_ui() {
  int ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (ui_queue_.empty()) return ran;
      work = std::move(ui_queue_.front());
      ui_queue_.pop_front();
    }
    work();
    ++ran;
  }
}

std::vector<FakeShell::Emitted> FakeShell::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}
std::vector<FakeShell::Emitted> FakeShell::emitted(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<Emitted> out;
  for (const auto& e : emitted_) {
    if (e.event == event) out.push_back(e);
  }
  return out;
}
std::vector<std::string> FakeShell::window_calls() const {
  std::lock_guard lock(mutex_);
  return window_calls_;
}
std::optional<int> FakeShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}
void FakeShell::set_window_exists(bool exists) {
  std::lock_guard lock(mutex_);
  window_exists_ = exists;
}
void FakeShell::set_visible(bool visible) {
  std::lock_guard lock(mutex_);
  visible_ = visible;
}

}  // namespace durnavel::shell
