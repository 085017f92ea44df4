#!/usr/bin/env bash
# Builds Durnavel Sync against the office stand-in (tools/office), starts the stand-in and then the
# application; the stand-in and its file server stop when the application quits. Extra arguments go to the
# program (for example --minimized). OFFICE_PORT sets another fixed port for the stand-in (8741).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
port="${OFFICE_PORT:-8741}"

# The account to sign in with, before the build's output: the stand-in's own demo account.
node --input-type=module -e '
  import { ACCOUNTS } from "./tools/office/demo.mjs";
  const [demo] = ACCOUNTS;
  console.log(`run: sign in with ${demo.email}, password ${demo.password} (the build comes first).`);'
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDURNAVEL_SERVICE_BASE="http://localhost:${port}/api/v2" >/dev/null
cmake --build build -j"$(nproc)"

log="$(mktemp -t durnavel-office.XXXXXX)"
node tools/office/office.mjs --port "$port" >"$log" 2>&1 &
office=$!
stop_office() {
  kill "$office" 2>/dev/null || true
  wait "$office" 2>/dev/null || true
  rm -f "$log"
}
trap stop_office EXIT

for _ in $(seq 1 300); do
  grep -q "listening on" "$log" && break
  if ! kill -0 "$office" 2>/dev/null; then
    cat "$log" >&2
    echo "run: the office stand-in did not start" >&2
    exit 1
  fi
  sleep 0.2
done
if ! grep -q "listening on" "$log"; then
  cat "$log" >&2
  echo "run: the office stand-in did not answer in time" >&2
  exit 1
fi
cat "$log"
echo "run: sign in with the demo account above; the stand-in stops when Durnavel Sync quits."
build/durnavel-sync "$@"
