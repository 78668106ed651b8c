#!/usr/bin/env bash
# Renders the overview from a sandbox-filled data directory: README's picture
# (docs/overview.png) and, with --tour DIR, every language, size and view into DIR.
# Usage: tools/overview-shots.sh BUILD_DIR [--tour DIR] [sandbox options, e.g. --apps 24]
set -euo pipefail
build="${1:-build/release}"
shift || true
tour=""
if [ "${1:-}" = "--tour" ]; then
  tour="$2"
  shift 2
fi
sandbox_bin="$build/tools/sandbox/veyra-sandbox"
dev_bin="$build/tools/dev/veyra-dev"
for bin in "$sandbox_bin" "$dev_bin"; do
  if [ ! -x "$bin" ]; then
    echo "$bin is missing; build first." >&2
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/veyra-shots.XXXXXX")"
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
for _ in $(seq 100); do
  [ -s "$work/sandbox/endpoints.json" ] && break
  sleep 0.1
done
[ -s "$work/sandbox/endpoints.json" ] || { echo "The sandbox did not start." >&2; exit 1; }
cp "$work/sandbox/settings.json" "$work/data/settings.json"
install -m 600 "$work/sandbox/asc.json" "$work/data/asc.json"
QT_QPA_PLATFORM=offscreen "$dev_bin" --endpoints "$work/sandbox/endpoints.json" --data-dir "$work/data" \
  --client "$work/sandbox/client.json" --refresh

shot() { # language, size, view, out
  python3 - "$work/data/settings.json" "$1" <<'PY'
import json, sys
path, lang = sys.argv[1], sys.argv[2]
with open(path) as f:
    settings = json.load(f)
settings["language"] = lang
with open(path, "w") as f:
    json.dump(settings, f)
PY
  QT_QPA_PLATFORM=offscreen "$dev_bin" --data-dir "$work/data" --shot overview --view "$3" --size "$2" --out "$4"
}

if [ -n "$tour" ]; then
  mkdir -p "$tour"
  for lang in en tr; do
    for size in 1440x875 1000x640; do
      for view in cards list; do
        shot "$lang" "$size" "$view" "$tour/overview-$lang-$size-$view.png"
      done
    done
  done
  echo "Wrote $tour"
else
  mkdir -p docs
  shot en 1440x875 cards docs/overview.png
  echo "Wrote docs/overview.png"
fi
