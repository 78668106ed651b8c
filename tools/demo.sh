#!/usr/bin/env bash
# ./run demo: starts the sandbox (a generated developer account on 127.0.0.1) and opens
# veyra-dev against it with a fresh data directory. Nothing talks to Google or Apple.
# Usage: tools/demo.sh BUILD_DIR [sandbox options, e.g. --apps 30 --latency 80]
set -euo pipefail
build="${1:-build/release}"
shift || true
sandbox_bin="$build/tools/sandbox/veyra-sandbox"
dev_bin="$build/tools/dev/veyra-dev"
for bin in "$sandbox_bin" "$dev_bin"; do
  if [ ! -x "$bin" ]; then
    echo "$bin is missing; build first (./run builds it)." >&2
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/veyra-demo.XXXXXX")"
chmod 700 "$work"
mkdir -p "$work/sandbox" "$work/data"
sandbox_pid=""
cleanup() {
  if [ -n "$sandbox_pid" ]; then kill "$sandbox_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$sandbox_bin" --endpoints "$work/sandbox/endpoints.json" "$@" &
sandbox_pid=$!
# The sandbox writes the endpoints file last, after the client and key files.
for _ in $(seq 100); do
  [ -s "$work/sandbox/endpoints.json" ] && break
  if ! kill -0 "$sandbox_pid" 2>/dev/null; then
    echo "The sandbox did not start." >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$work/sandbox/endpoints.json" ]; then
  echo "The sandbox did not write its endpoints." >&2
  exit 1
fi

# A fresh data directory that already knows the reports bucket and the App Store key; the
# Google client is imported at start, so the window opens at the sign-in step.
cp "$work/sandbox/settings.json" "$work/data/settings.json"
install -m 600 "$work/sandbox/asc.json" "$work/data/asc.json"
echo "Sandbox data directory: $work/data (removed when the window closes)"
"$dev_bin" --endpoints "$work/sandbox/endpoints.json" --data-dir "$work/data" \
  --client "$work/sandbox/client.json"
