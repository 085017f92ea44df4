#pragma once
// A TCP port on 127.0.0.1 that nothing listens on right now (not reserved afterwards).
#include <cstdint>

namespace durnavel::syncthing {

// Binds 127.0.0.1 port 0, reads the port the system chose and closes the socket again. Throws Failure
// "pick free port: {}", or the system's text alone when the bound address cannot be read.
std::uint16_t pick_free_port();

}  // namespace durnavel::syncthing
