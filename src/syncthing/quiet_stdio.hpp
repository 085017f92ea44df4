#pragma once
#include <spawn.h>

namespace durnavel::syncthing {

// Spawn actions for an engine process: standard input, output and error on /dev/null, and none of our other
// descriptors inherited. The caller destroys them after the spawn.
void init_quiet_stdio(posix_spawn_file_actions_t& actions);

}  // namespace durnavel::syncthing
