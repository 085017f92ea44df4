#pragma once
// The failure text an action throws, or "no failure".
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

}  // namespace durnavel::test
