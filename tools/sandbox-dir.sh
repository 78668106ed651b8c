# Sourced by tools/demo.sh and tools/overview-shots.sh: starts the sandbox of BUILD_DIR in a
# private work folder and fills "$work/data" with its settings and App Store key. Sets
# $sandbox_bin, $dev_bin, $work and $sandbox_pid; the sandbox and the folder go at exit.
# Usage: start_sandbox BUILD_DIR [sandbox options]
start_sandbox() {
  local build="$1"
  shift
  sandbox_bin="$build/tools/sandbox/veyra-sandbox"
  dev_bin="$build/tools/dev/veyra-dev"
  for bin in "$sandbox_bin" "$dev_bin"; do
    if [ ! -x "$bin" ]; then
      echo "$bin is missing; build first (./run builds it)." >&2
      exit 1
    fi
  done

  work="$(mktemp -d "${TMPDIR:-/tmp}/veyra-sandbox.XXXXXX")"
  chmod 700 "$work"
  mkdir -p "$work/sandbox" "$work/data"
  sandbox_pid=""
  trap 'if [ -n "$sandbox_pid" ]; then kill "$sandbox_pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT INT TERM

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
  # A fresh data directory that already knows the reports bucket and the App Store key.
  cp "$work/sandbox/settings.json" "$work/data/settings.json"
  install -m 600 "$work/sandbox/asc.json" "$work/data/asc.json"
}
