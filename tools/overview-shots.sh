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
# shellcheck source=tools/sandbox-dir.sh
. "$(dirname "$0")/sandbox-dir.sh"
start_sandbox "$build" "$@"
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
