#include "autoupdate/start_end.hpp"

#include <signal.h>

#include <algorithm>

#include "shell/hooks.hpp"

namespace durnavel::autoupdate {

namespace {

constexpr int kKilledBy = 128;  // what the shell adds to the number of the signal that ended a process

constexpr int kAskedFor[] = {0, shell::kNoDisplayExitCode, kKilledBy + SIGHUP, kKilledBy + SIGINT,
                             kKilledBy + SIGTERM};
static_assert(std::find(std::begin(kAskedFor), std::end(kAskedFor), shell::kUnansweredExitCode) !=
                  std::end(kAskedFor),
              "the program's own end on an unanswered request must read as asked for");

}  // namespace

StartEnd start_end_of(int shell_status) {
  return std::ranges::find(kAskedFor, shell_status) != std::end(kAskedFor) ? StartEnd::AskedFor
                                                                           : StartEnd::Failed;
}

std::string statuses_asked_for_words() {
  std::string words;
  for (int status : kAskedFor) words += (words.empty() ? "" : " ") + std::to_string(status);
  return words;
}

}  // namespace durnavel::autoupdate
