#pragma once
// How a start of the program ended, told from its exit status as the shell that started it sees it ($?: the
// program's own code, or 128 + the signal that ended it). The script that starts a version on trial again
// (start_after_exit) goes by this: a start the user or the session asked to end is not started again, a
// failed one is while the version is on trial.
//
//   status                   what ended the start                                      reads as
//   0                        its own clean end (Surt, an answered log-out)             AskedFor
//   129, 130, 143            SIGHUP, SIGINT, SIGTERM; 143 is also its own end when     AskedFor
//                            the window's thread, blocked, did not answer SIGTERM
//   75                       no display to open its window on, or its display went     AskedFor
//                            away under it: the session ended
//   132-136, 139             SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV         Failed
//   137                      SIGKILL: the OOM killer, or a user or session manager     Failed
//                            ending a program that did not answer SIGTERM (this one
//                            answers within seconds, even with its window frozen)
//   126, 127                 the program cannot be run                                 Failed
//   any other                an exit code of its own (101: a failed start-up), or      Failed
//                            another signal
#include <string>

namespace durnavel::autoupdate {

enum class StartEnd { AskedFor, Failed };

StartEnd start_end_of(int shell_status);

// The statuses that read as AskedFor, as words for a shell's `for`: "0 75 129 130 143".
std::string statuses_asked_for_words();

}  // namespace durnavel::autoupdate
