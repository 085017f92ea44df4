#pragma once
// How this process's heap behaves, set once at start.

namespace durnavel {

// A large folder's listing frees hundreds of thousands of small strings at once. Kept in the allocator's
// fast lists they would all be merged by the next larger allocation on that heap: a stall of tens of
// milliseconds in whatever listing or command comes next. Merged as they are freed instead (the
// per-thread cache still serves the small allocations that come and go).
void tune_heap();

}  // namespace durnavel
