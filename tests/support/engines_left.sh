#!/usr/bin/env bash
# Names the sync engines that a test run left running, ends them, and fails when there were any. A run marks
# every process it starts with DURNAVEL_TEST_RUN in the environment (inherited down to the engines); only
# engines carrying this run's mark count, so engines of other runs on the same machine are neither blamed nor
# ended. An engine still ending gets a few seconds first.
#   engines_left.sh RUN_MARK
set -uo pipefail
mark="DURNAVEL_TEST_RUN=${1:?usage: engines_left.sh RUN_MARK}"

engines_of_run() {
  local dir pid
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$(cat "$dir/comm" 2>/dev/null)" = syncthing ] || continue
    { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -Fxq -- "$mark" && echo "$pid"
  done
}

for _ in $(seq 50); do
  left=$(engines_of_run)
  [ -z "$left" ] && exit 0
  sleep 0.1
done

echo "engines left running by the tests (ended now):" >&2
for pid in $left; do
  echo "  $pid: $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)" >&2
  kill -KILL "$pid" 2>/dev/null
done
exit 1
