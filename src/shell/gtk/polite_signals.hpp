#pragma once
// SIGTERM, SIGINT and SIGHUP, heard on a thread of their own rather than through the main loop, so that a
// request to end reaches the program also while its UI thread is blocked.
#include <functional>

namespace durnavel::gtk {

// From now on each of the three signals calls `on_signal` on the watching thread, one at a time. Once per
// process.
void watch_polite_signals(std::function<void(int signal_number)> on_signal);

}  // namespace durnavel::gtk
