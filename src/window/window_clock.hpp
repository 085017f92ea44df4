#pragma once
#include "lib/clock.hpp"

namespace durnavel::window {
using Clock = durnavel::Clock;
}  // namespace durnavel::window
