#pragma once
// A credential store in memory whose operations a test can hold (as a keyring that does not answer) and
// fail, from any thread: the cache runs the store's work on the runtime's blocking pool.
#include <condition_variable>
#include <mutex>

#include "shell/fake/fake_shell.hpp"

namespace durnavel::test {

class GatedCredentialStore : public shell::CredentialStore {
 public:
  // Operations that start from now on wait until open() (or fail, once opened, when told to).
  void close() {
    set([&] { open_ = false; });
  }
  void open() {
    set([&] { open_ = true; });
  }
  void fail_with(std::optional<StoreError> error) {
    set([&] { failure_ = std::move(error); });
  }

  // Operations that have started (also those still held); loads, also those that failed.
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int loads() {
    std::lock_guard lock(mutex_);
    return loads_;
  }
  // The entry as the store holds it, not counted as a load.
  std::optional<std::string> entry(const std::string& service, const std::string& user) {
    std::lock_guard lock(mutex_);
    return entries_.load(service, user);
  }

  std::optional<std::string> load(const std::string& service, const std::string& user) override {
    {
      std::lock_guard lock(mutex_);
      ++loads_;
    }
    pass();
    return entries_.load(service, user);
  }
  void save(const std::string& service, const std::string& user, const std::string& secret) override {
    pass();
    entries_.save(service, user, secret);
  }
  bool remove(const std::string& service, const std::string& user) override {
    pass();
    return entries_.remove(service, user);
  }

 private:
  template <typename F>
  void set(F change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.wait(lock, [&] { return open_; });
    if (failure_) throw *failure_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  std::optional<StoreError> failure_;
  int started_ = 0;
  int loads_ = 0;
  shell::FakeCredentialStore entries_;  // thread-safe on its own
};

}  // namespace durnavel::test
