#pragma once
// The trial of a newly installed version, as the program runs (see update_trial): each start of it is
// counted as it begins, the page's request after a minute, answered on the window's thread, proves it, and a
// version that failed too many starts hands over to the version it replaced.
#include <chrono>

#include "dispatch/app.hpp"

namespace durnavel::autoupdate {

// How long the page has to answer a round trip through the web view before a proven start is kept.
inline constexpr std::chrono::seconds kPageAnswerLimit{5};
// How long a proven start whose page did not answer waits before it asks again.
inline constexpr std::chrono::seconds kKeepRetry{60};

// Run first at start-up, once this process is the only instance, under the installation's lock. Counts this
// start of a version on trial; or, when it has failed too often, switches back to the previous version; or,
// when this version was rolled back and `current` names another, hands over to that one. When this process
// is to end (a newer or older version starts after it), asks the shell to end it and answers true. A start
// that cannot be counted (a full disk) does not run uncounted: it goes back to the previous version for now,
// without marking the new one as failed, or, when even that cannot be done, ends. Never fails.
bool begin_start_or_roll_back(App& app);

// The page's request to confirm this start, a minute after it began: proves the version on trial works.
// Runs on the window's thread (a synchronous command), so a blocked window never proves anything. Answers
// false while this start cannot be proven yet (before its minute), for the page to ask again; true once it
// is proven, or when no trial concerns it. A proven start is kept once it has run a while, if its page still
// answers then (a round trip through the web view, which a window whose thread answers but whose page hangs
// does not complete).
bool confirm_trial_start(App& app);

// The program ends because the user asked (a quit, log-out): a proven start keeps the version, one that
// ended before it could prove itself does not count. UI thread, at the final exit.
void end_trial_start_cleanly(App& app);

// The user or the session asked the program to end, and its window's thread, blocked, did not take the
// request up: the ask does not count against the start either, but the start proved nothing (one that ran
// past the page's chance counts as failed). Off the UI thread, just before the program ends.
void end_trial_start_unanswered(App& app);

}  // namespace durnavel::autoupdate
