#pragma once
// Faults built only into the test build one version ahead (durnavel-sync-next), so that the window tests can
// try the update's trial with versions that break in a given way. DURNAVEL_TEST_FAULT names one:
// "freeze-window-at=S" blocks the window's thread S seconds into every start; "page-never-loads" stops the
// page's web process as soon as one starts; "crash-at=S" aborts the program S seconds into every start.
#include "shell/shell.hpp"

namespace durnavel::test {

void start_next_version_faults(shell::Shell& shell);

}  // namespace durnavel::test
