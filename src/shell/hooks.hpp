#pragma once
// What the application hands the shell before the event loop starts. The shell calls them on the UI thread,
// all but on_exit_unanswered.
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "shell/command_call.hpp"

namespace durnavel::shell {

// The exit code when a request to end went unanswered (see on_exit_unanswered): the one SIGTERM itself would
// leave, so that whoever started the program reads the end as asked for.
inline constexpr int kUnansweredExitCode = 128 + SIGTERM;

// The exit code of a start that found no display to open its window on, or whose display went away under
// its window: the session has ended (a log-out closes the display before, or instead of, asking its programs
// to end) or never was. Whoever started the program reads it
// as an end that was asked for, as nothing is to be gained from starting it again there (EX_TEMPFAIL).
inline constexpr int kNoDisplayExitCode = 75;

enum class WindowEvent { CloseRequested, Focused, Unfocused };
enum class RunEvent { Ready, ExitRequested, Exit };

struct Hooks {
  // A second start of the program: its arguments (program path first) and working directory.
  std::function<void(const std::vector<std::string>& args, const std::string& cwd)> on_second_instance;
  // Runs once, after the hidden window `main` exists and its page is loading. Throws Failure to stop.
  std::function<void()> setup;
  // Every event of the window `main`. For CloseRequested, returning true keeps the window open.
  std::function<bool(WindowEvent)> on_window_event;
  // Every command the page calls. False: not one of ours (the shell answers "Command {} not found").
  std::function<bool(const CommandCall&)> invoke;
  std::function<void(RunEvent)> on_run_event;
  // A request to end (SIGTERM at log-out, say) that the UI thread did not take up in time: the program ends
  // without it, right after this. Called off the UI thread, which is blocked.
  std::function<void()> on_exit_unanswered;
};

}  // namespace durnavel::shell
