#!/usr/bin/env bash
# Builds Durnavel Sync with its tests and runs them all: the C++ tests (unit, against the real syncthing, and
# of the real window under Xvfb with a private D-Bus session and keyring), a sanitizer build of the unit
# tests, and the page's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-layout.sh
bash scripts/check-page-layout.sh

jobs=$(nproc)
# A compiler cache, where the machine has one, makes repeated runs quick; CI builds without it.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The page of a test build talks to the office's local stand-in; DURNAVEL_SERVICE_BASE moves it to another port
# (two runs on one machine at once).
service=()
[ -n "${DURNAVEL_SERVICE_BASE:-}" ] && service=(-DDURNAVEL_SERVICE_BASE="$DURNAVEL_SERVICE_BASE")
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DDURNAVEL_TESTING=ON "${launcher[@]}" "${service[@]}" >/dev/null
cmake --build build -j"$jobs"
cmake --build build -j"$jobs" --target benchmarks

# Nothing the tests do may touch the real home: give the whole run its own.
scratch=$(mktemp -d /tmp/durnavel-test.XXXXXX)
# Every process of this run carries its mark, so the engines it leaves behind can be told from other runs'.
export DURNAVEL_TEST_RUN="$scratch"
trap 'bash tests/support/engines_left.sh "$DURNAVEL_TEST_RUN" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{home,config,data,cache,state,runtime}
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime"

(cd ui && npm run lint && npm test)

# A test that fails is run once more before it counts as failed: the window tests share one X display, and on a
# loaded machine a driver session now and then misses its time limit. A test that fails twice still fails.
# Tests labelled `timing` count what the engine does against its own timers and tell of the machine's load
# as much as of the program: they run by hand on a quiet machine (ctest -L timing).
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash tests/support/with-keyring.sh \
  ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600 --repeat until-pass:2 -LE timing
# No engine outlives the test that started it.
bash tests/support/engines_left.sh "$DURNAVEL_TEST_RUN"

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDURNAVEL_TESTING=ON -DDURNAVEL_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build-asan -j"$jobs" --target unit_tests
ctest --test-dir build-asan --output-on-failure -j"$jobs" -L unit --timeout 600

# Each fuzz target for a short run on its committed corpus (fuzz/README.md has the longer run).
bash scripts/fuzz.sh 25
