#pragma once
// Engines that run on a home, whoever started them: an engine left by an earlier run of the application
// (adopted, or never answering again after a freeze) holds the home's database, so no new engine can run
// on that home until it is gone.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace durnavel::syncthing {

// This user's live processes started with the argument "--home={home}" exactly.
std::vector<pid_t> engine_processes_of_home(const std::filesystem::path& home);

// Ends each of them: the whole session of one that leads its own session (as the engines we start do, so
// that the engine's child goes too), else the process alone; a polite signal first, a kill after `grace`.
// True when there was one.
bool end_engines_of_home(const std::filesystem::path& home, std::chrono::milliseconds grace);

}  // namespace durnavel::syncthing
