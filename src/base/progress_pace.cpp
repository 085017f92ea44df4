#include "base/progress_pace.hpp"

namespace durnavel {

bool ProgressPace::lets_through(std::size_t done, std::size_t total, Clock::time_point now) {
  if (last_ && done != 0 && done < total && now - *last_ < kInterval) return false;
  last_ = now;
  return true;
}

}  // namespace durnavel
