#pragma once
// A mutex for coroutines: a task that waits for it is suspended, not blocking a worker thread, and is
// resumed on its own executor when the lock passes to it. Waiters get the lock in arrival order.
#include <deque>
#include <memory>
#include <mutex>

#include "base/asio.hpp"

namespace durnavel {

class AsyncMutex {
 public:
  // Holds the lock until it is destroyed (or moved from and the new owner is destroyed).
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        mutex_ = std::exchange(other.mutex_, nullptr);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

    // Gives the lock up before the guard goes out of scope.
    void release() {
      if (mutex_) std::exchange(mutex_, nullptr)->unlock();
    }
    bool owns_lock() const { return mutex_ != nullptr; }

   private:
    AsyncMutex* mutex_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  Task<Guard> lock();
  bool try_lock();  // true when the lock was free and is now held; pair with adopt()
  Guard adopt() { return Guard(this); }

 private:
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void resume() = 0;
  };
  template <typename Handler>
  struct HandlerWaiter : Waiter {
    explicit HandlerWaiter(Handler h) : handler(std::move(h)) {}
    void resume() override { asio::post(std::move(handler)); }
    Handler handler;
  };

  void unlock();

  std::mutex mutex_;
  bool locked_ = false;
  std::deque<std::unique_ptr<Waiter>> waiters_;
};

inline bool AsyncMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (locked_) return false;
  locked_ = true;
  return true;
}

inline Task<AsyncMutex::Guard> AsyncMutex::lock() {
  if (try_lock()) co_return Guard(this);
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [this](auto handler) {
        using H = decltype(handler);
        std::unique_lock lock(mutex_);
        if (!locked_) {  // released between try_lock and here
          locked_ = true;
          lock.unlock();
          asio::post(std::move(handler));
          return;
        }
        waiters_.push_back(std::make_unique<HandlerWaiter<H>>(std::move(handler)));
      },
      asio::use_awaitable);
  co_return Guard(this);
}

inline void AsyncMutex::unlock() {
  std::unique_ptr<Waiter> next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    next = std::move(waiters_.front());  // the lock passes straight to the first waiter
    waiters_.pop_front();
  }
  next->resume();
}

}  // namespace durnavel
