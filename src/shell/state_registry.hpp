#pragma once
// Long-lived objects of the application, one per type. The first object registered for a type stays;
// nothing is ever replaced or removed.
#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "base/failure.hpp"

namespace durnavel::shell {

class StateRegistry {
 public:
  // Returns false (and drops `object`) when the type is already registered.
  template <typename T>
  bool manage(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    return objects_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
  }

  template <typename T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto found = objects_.find(std::type_index(typeid(T)));
    if (found == objects_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::any> objects_;
};

}  // namespace durnavel::shell
