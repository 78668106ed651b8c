#!/usr/bin/env bash
# Renders the window from a sandbox-filled data directory: README's picture (docs/overview.png)
# and, with --tour DIR, the tour: every page (the overview; its cards and its list scrolled to the
# apps; each tab of a Play app, an app in review and an App Store app; settings; setup steps 0-5)
# in both languages at
# 1000x640 (the window's smallest) and 1440x875, into DIR as LANG-SIZE-PAGE.png.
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

language() {
  python3 - "$work/data/settings.json" "$1" <<'PY'
import json, sys
path, lang = sys.argv[1], sys.argv[2]
with open(path) as f:
    settings = json.load(f)
settings["language"] = lang
with open(path, "w") as f:
    json.dump(settings, f)
PY
}

shot() { # page, size, out
  QT_QPA_PLATFORM=offscreen "$dev_bin" --data-dir "$work/data" --shot "$1" --size "$2" --out "$3"
}

if [ -z "$tour" ]; then
  mkdir -p docs
  language en
  shot overview:cards 1440x875 docs/overview.png
  echo "Wrote docs/overview.png"
  exit 0
fi

# The store ids of a live Play app, an app in review and an App Store app.
read -r play review ios < <(python3 - "$work/data/snapshot.json" <<'PY'
import json, sys
apps = json.load(open(sys.argv[1]))["apps"]
def first(pred):
    return next((a["app"]["p"] for a in apps if pred(a)), "-")
ios = lambda a: a["app"].get("pl") == "ios"
print(first(lambda a: not ios(a) and a.get("st") == "live"),
      first(lambda a: not ios(a) and a.get("st") == "pending"),
      first(ios))
PY
)
pages=(overview:cards overview:cards:apps overview:list:apps settings)
for id in "$play" "$review" "$ios"; do
  if [ "$id" = "-" ]; then
    echo "The sandbox account lacks one of: a live Play app, an app in review, an App Store app." >&2
    exit 1
  fi
  for tab in revenue installs stability reviews; do pages+=("app:$id:$tab"); done
done
for step in 0 1 2 3 4 5; do pages+=("setup:$step"); done

mkdir -p "$tour"
for lang in en tr; do
  language "$lang"
  for size in 1000x640 1440x875; do
    for page in "${pages[@]}"; do
      shot "$page" "$size" "$tour/$lang-$size-${page//:/-}.png"
    done
  done
done
echo "Wrote ${#pages[@]} pages × 2 languages × 2 sizes to $tour (Play app $play, in review $review, App Store $ios)"
