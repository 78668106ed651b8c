#!/usr/bin/env bash
# ./run demo: starts the sandbox (a generated developer account on 127.0.0.1) and opens
# veyra-dev against it with a fresh data directory. Nothing talks to Google or Apple.
# Usage: tools/demo.sh BUILD_DIR [sandbox options, e.g. --apps 30 --latency 80]
set -euo pipefail
build="${1:-build/release}"
shift || true
# shellcheck source=tools/sandbox-dir.sh
. "$(dirname "$0")/sandbox-dir.sh"
start_sandbox "$build" "$@"

# The Google client is imported at start, so the window opens at the sign-in step.
echo "Sandbox data directory: $work/data (removed when the window closes)"
"$dev_bin" --endpoints "$work/sandbox/endpoints.json" --data-dir "$work/data" \
  --client "$work/sandbox/client.json"
