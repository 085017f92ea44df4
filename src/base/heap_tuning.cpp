#include "base/heap_tuning.hpp"

#include <malloc.h>

namespace durnavel {

void tune_heap() { ::mallopt(M_MXFAST, 0); }

}  // namespace durnavel
