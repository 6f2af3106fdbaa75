#!/usr/bin/env bash
# Regenerates the review page of the bundled example (docs/thermostat-report.html)
# and a screenshot of its top (docs/report.png), taken by headless Chromium.
#
#   bash docs/make-report.sh [BUILD_DIR]      (default: build; built if needed)
#
# Needs chromium (apt-get install chromium fonts-dejavu-core). The example is
# translated in a scratch directory under its own name, so that the page
# shows "thermostat.asm" and "thermostat.cal" and comes out the same on every
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build="${1:-build}"

[ -x "$build/zibrotan" ] || { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build "$build" -j2 >/dev/null; }
zibrotan=$(cd "$build" && pwd)/zibrotan
chromium=$(command -v chromium || echo /usr/bin/chromium)
[ -x "$chromium" ] || { echo "make-report.sh: chromium is missing (apt-get install chromium)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zibrotan-docs.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp examples/thermostat.asm "$work/thermostat.asm"
(cd "$work" && "$zibrotan" --report thermostat-report.html thermostat.asm thermostat.cal >/dev/null 2>&1)
cp "$work/thermostat-report.html" docs/thermostat-report.html

"$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --hide-scrollbars --virtual-time-budget=10000 --user-data-dir="$work/profile" \
  --window-size=1200,900 --screenshot="$repo/docs/report.png" "file://$repo/docs/thermostat-report.html" \
  >/dev/null 2>&1
[ -s docs/report.png ] || { echo "make-report.sh: no screenshot was written" >&2; exit 1; }
echo "docs/thermostat-report.html and docs/report.png written"
