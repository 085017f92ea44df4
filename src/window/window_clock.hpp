#pragma once
#include "base/clock.hpp"

namespace durnavel::window {
using Clock = durnavel::Clock;
}  // namespace durnavel::window
