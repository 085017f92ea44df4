#pragma once
// The runtime as the program builds it (src/app/run.cpp): the runtime's own defaults, one thread for the
// tasks and the pools for blocking and long work beside it. A fixture that only hosts tasks builds it this
// way, so that a task waiting on another task's thread deadlocks here as it would in the program instead of
// passing on a spare thread. Tests whose point is several threads, or one thread for a fake clock, build
// theirs explicitly.
#include "base/runtime.hpp"

namespace durnavel::test {

// The runtime is neither copied nor moved: use as `Runtime runtime = test::program_runtime();`.
inline Runtime program_runtime() { return Runtime{}; }

}  // namespace durnavel::test
