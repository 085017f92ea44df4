#pragma once
// The failure an action throws: its text, or "no failure"; or the whole failure, or none.
#include <optional>
#include <string>

#include "base/failure.hpp"

namespace durnavel::test {

template <typename Action>
std::string failure_of(Action action) {
  try {
    action();
    return "no failure";
  } catch (const Failure& failure) {
    return failure.text();
  }
}

template <typename Action>
std::optional<Failure> failure_caught(Action action) {
  try {
    action();
    return std::nullopt;
  } catch (const Failure& failure) {
    return failure;
  }
}

}  // namespace durnavel::test
