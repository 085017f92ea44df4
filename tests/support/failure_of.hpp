#pragma once
// The failure text an operation answers with, or "" when it succeeds.
#include <string>

#include "lib/failure.hpp"

namespace durnavel::test {

template <typename F>
std::string failure_of(F&& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.text();
  }
  return "";
}

}  // namespace durnavel::test
