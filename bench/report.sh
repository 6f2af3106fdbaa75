#!/usr/bin/env bash
# Benchmark of the review page: translates corpora of several sizes with and
# without --report (interleaved, several times), checks that the output is
# the same, and prints the median wall time, the peak resident memory and the
# size of the page. Then it times headless Chromium opening a page and
# compares: writing the page must be at least 10 times faster than a browser
# needs to open it.
#
#   bash bench/report.sh [--lines "100000 1000000"] [--reps 3]
#                        [--browser-lines 100000] [--no-browser]
#                        [--build DIR] [--no-build] [--workdir DIR]
#
# The browser opens the page of --browser-lines lines (a 1,000,000-line page
# takes it minutes and gigabytes); its time, less the time it needs for an
# empty page, is scaled by the number of lines to the larger sizes. The
# browser's time is that of a screenshot of the page's top: loading,
# parsing, laying out the whole table and painting.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="100000 1000000"
reps=3
browser_lines=100000
do_browser=1
build="build-bench"
do_build=1
workdir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --lines) sizes="$2"; shift 2 ;;
    --reps) reps="$2"; shift 2 ;;
    --browser-lines) browser_lines="$2"; shift 2 ;;
    --no-browser) do_browser=0; shift ;;
    --build) build="$2"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --workdir) workdir="$2"; shift 2 ;;
    *) echo "report.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

script=report.sh
. bench/tools.sh
chromium=$(command -v chromium || echo /usr/bin/chromium)
if [ "$do_browser" -eq 1 ] && [ ! -x "$chromium" ]; then
  echo "report.sh: chromium is missing (apt-get install chromium), or use --no-browser" >&2
  exit 1
fi

if [ -z "$workdir" ]; then
  workdir=$(mktemp -d "${TMPDIR:-/tmp}/zibrotan-report-bench.XXXXXX")
  trap 'rm -rf "$workdir"' EXIT
fi
mkdir -p "$workdir"
cd "$workdir"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
# measured COMMAND...: one run under zibrotan_measure, console and
# diagnostics discarded; any failure ends the benchmark.
measured() {
  local result
  if ! result=$("$measure" "$@" 2>/dev/null); then
    echo "report.sh: failed ($result): $*" >&2
    exit 1
  fi
  echo "$result"
}

echo "zibrotan review page benchmark on $(nproc) CPUs; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo

declare -A with_wall page_bytes
printf '%-10s %12s %12s %12s %12s %12s\n' lines "plain s" "--report s" "plain KiB" "--report KiB" "page MB"
for n in $sizes; do
  input="corpus-$n.asm"
  [ -f "$input" ] || "$corpus" "$n" "$input" 2>/dev/null
  plain_walls=() report_walls=() plain_rss=0 report_rss=0
  for ((r = 0; r < reps; r++)); do
    m=$(measured "$zibrotan" "$input" "plain-$n.cal")
    plain_walls+=("$(field wall_s "$m")")
    rss=$(field maxrss_kib "$m"); [ "$rss" -gt "$plain_rss" ] && plain_rss=$rss
    m=$(measured "$zibrotan" --report "page-$n.html" "$input" "report-$n.cal")
    report_walls+=("$(field wall_s "$m")")
    rss=$(field maxrss_kib "$m"); [ "$rss" -gt "$report_rss" ] && report_rss=$rss
  done
  cmp -s "plain-$n.cal" "report-$n.cal" || { echo "report.sh: the output differs with --report ($n lines)" >&2; exit 1; }
  rows=$(grep -c '^<tr id="L' "page-$n.html" || true)
  [ "$rows" -eq "$n" ] || { echo "report.sh: page-$n.html has $rows rows for $n lines" >&2; exit 1; }
  pw=$(printf '%s\n' "${plain_walls[@]}" | median)
  rw=$(printf '%s\n' "${report_walls[@]}" | median)
  with_wall[$n]=$rw
  page_bytes[$n]=$(stat -c %s "page-$n.html")
  printf '%-10s %12.3f %12.3f %12s %12s %12.1f\n' "$n" "$pw" "$rw" "$plain_rss" "$report_rss" \
    "$(awk -v b="${page_bytes[$n]}" 'BEGIN { print b / 1e6 }')"
  rm -f "plain-$n.cal" "report-$n.cal"
  [ "$n" = "$browser_lines" ] || rm -f "page-$n.html"
done
echo

[ "$do_browser" -eq 1 ] || exit 0
page="page-$browser_lines.html"
if [ ! -f "$page" ]; then
  [ -f "corpus-$browser_lines.asm" ] || "$corpus" "$browser_lines" "corpus-$browser_lines.asm" 2>/dev/null
  "$zibrotan" --report "$page" "corpus-$browser_lines.asm" "browser.cal" >/dev/null 2>&1
fi
printf '<!DOCTYPE html>\n<html lang="en"><title>empty</title><p>empty</p></html>\n' > empty.html
# open FILE: seconds headless Chromium needs to load FILE and take a screenshot of its top
open_page() {
  local profile start end
  profile=$(mktemp -d profile.XXXXXX)
  start=$(date +%s.%N)
  "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --window-size=1200,900 \
    --screenshot="$workdir/shot.png" "file://$workdir/$1" >/dev/null 2>&1
  end=$(date +%s.%N)
  [ -s shot.png ] || { echo "report.sh: chromium took no screenshot of $1" >&2; exit 1; }
  rm -rf "$profile" shot.png
  awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}
empty_s=$(open_page empty.html)
page_s=$(open_page "$page")
load_s=$(awk -v p="$page_s" -v e="$empty_s" 'BEGIN { print p - e }')
echo "Chromium: $page_s s for the $browser_lines-line page, $empty_s s for an empty page: $load_s s to open the page"
for n in $sizes; do
  awk -v n="$n" -v bl="$browser_lines" -v opened="$load_s" -v w="${with_wall[$n]}" 'BEGIN {
    scaled = opened * n / bl
    printf "%-10s browser %8.1f s%s, translation with the page %7.3f s: %6.0f times faster (target: 10)\n",
      n, scaled, (n == bl ? "        " : " (scaled)"), w, scaled / w }'
done
