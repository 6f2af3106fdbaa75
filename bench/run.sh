#!/usr/bin/env bash
# Whole-program benchmark: generates NEC corpora of several sizes, translates
# each with zibrotan, copies it with cp into the same directory (the floor)
# and passes it through the byte filter `tr a-z A-Z` (the yardstick: every
# byte through user space), several times, interleaved, and prints wall
# time, throughput, CPU time and peak resident memory with the ratios the
# targets speak of (each the median of the ratios of one run's pairs). Then
# the core benchmark gives the translation's throughput without files.
#
#   bash bench/run.sh [--lines "100000 1000000 10000000"] [--reps 7]
#                     [--build DIR] [--workdir DIR] [--no-build] [--no-core]
#                     [--core-min-time SECONDS] [--strict]
#
# Builds DIR (default build-bench, optimised, benchmarks on) first. The
# console of every timed run goes to /dev/null. Exits non-zero when a step
# fails or a translation does not count every line; a missed target only
# fails the run under --strict.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

sizes="100000 1000000 10000000"
reps=7
build="build-bench"
workdir=""
do_build=1
do_core=1
core_min_time=0.5
strict=0
while [ $# -gt 0 ]; do
  case "$1" in
    --lines) sizes="$2"; shift 2 ;;
    --reps) reps="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --no-core) do_core=0; shift ;;
    --core-min-time) core_min_time="$2"; shift 2 ;;
    --strict) strict=1; shift ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

script=run.sh
. bench/tools.sh
core="$build/bench/zibrotan_core_bench"

if [ -z "$workdir" ]; then
  workdir=$(mktemp -d "${TMPDIR:-/tmp}/zibrotan-bench.XXXXXX")
  trap 'rm -rf "$workdir"' EXIT
fi
mkdir -p "$workdir"
cd "$workdir"

# median and best of the numbers on standard input, one a line
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { sort -g | head -n 1; }
# field NAME LINE: the value of NAME=... in a line of zibrotan_measure
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
# cpu LINE: user + system time of a line of zibrotan_measure
cpu() { awk -v u="$(field user_s "$1")" -v s="$(field sys_s "$1")" 'BEGIN { print u + s }'; }
# pair_median A... -- B...: the median of A[i] / B[i]
pair_median() {
  local a=() b=() seen=0
  for v in "$@"; do
    if [ "$v" = "--" ]; then seen=1; elif [ $seen -eq 0 ]; then a+=("$v"); else b+=("$v"); fi
  done
  for i in "${!a[@]}"; do awk -v x="${a[$i]}" -v y="${b[$i]}" 'BEGIN { print (y > 0) ? x / y : 0 }'; done | median
}
# run_measured OUT [--in FILE] COMMAND...: runs the command under
# zibrotan_measure, its standard output into OUT (its standard error, where
# the translator's diagnostics go, is dropped); any failure ends the benchmark.
run_measured() {
  local out=$1 result
  shift
  if ! result=$("$measure" --out "$out" "$@" 2>/dev/null); then
    echo "run.sh: failed ($result): $*" >&2
    exit 1
  fi
  echo "$result"
}

start_load=$(cut -d' ' -f1 /proc/loadavg)
echo "zibrotan benchmark on $(nproc) CPUs, $(uname -r); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "binary: $zibrotan ($(stat -c %s "$zibrotan") bytes); work directory: $workdir"
echo "source: $(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)"
echo

declare -A wall_med cpu_med rss_max
rows=()
for n in $sizes; do
  input="corpus-$n.asm"
  [ -f "$input" ] || "$corpus" "$n" "$input" 2>/dev/null
  bytes=$(stat -c %s "$input")

  # Warm-up run, which also checks the translation: every line counted, the
  # header in place. Its console goes to a file to be read.
  rm -f "out-$n.cal"
  run_measured console.txt "$zibrotan" "$input" "out-$n.cal" >/dev/null
  summary=$(grep -a "^Source lines / errors: " console.txt || true)
  if [ -z "$summary" ] || [ "$(awk '{ print $5 }' <<<"$summary")" != "$n" ]; then
    echo "run.sh: the translation of $input did not count $n lines: ${summary:-no summary}" >&2
    exit 1
  fi
  if [ "$(head -c 15 "out-$n.cal")" != $'\t.PROC\tUPD7508\r' ]; then
    echo "run.sh: out-$n.cal does not begin with the header line" >&2
    exit 1
  fi
  faulty=$(awk '{ print $7 }' <<<"$summary")
  out_bytes=$(stat -c %s "out-$n.cal")
  cp "$input" "copy-$n.asm"

  cp_walls=() cp_cpus=() cp_rss=() tr_walls=() z_walls=() z_cpus=() z_rss=()
  for ((r = 0; r < reps; r++)); do
    rm -f "copy-$n.asm"
    m=$(run_measured /dev/null cp "$input" "copy-$n.asm")
    cp_walls+=("$(field wall_s "$m")")
    cp_cpus+=("$(cpu "$m")")
    cp_rss+=("$(field maxrss_kib "$m")")
    m=$(run_measured "tr-$n.out" --in "$input" tr a-z A-Z)
    tr_walls+=("$(field wall_s "$m")")
    rm -f "out-$n.cal"
    m=$(run_measured /dev/null "$zibrotan" "$input" "out-$n.cal")
    z_walls+=("$(field wall_s "$m")")
    z_cpus+=("$(cpu "$m")")
    z_rss+=("$(field maxrss_kib "$m")")
  done
  cmp -s "$input" "copy-$n.asm" || { echo "run.sh: the copy of $input differs" >&2; exit 1; }

  cpw=$(printf '%s\n' "${cp_walls[@]}" | median)
  cpb=$(printf '%s\n' "${cp_walls[@]}" | best)
  cpc=$(printf '%s\n' "${cp_cpus[@]}" | median)
  cpr=$(printf '%s\n' "${cp_rss[@]}" | sort -g | tail -n 1)
  zw=$(printf '%s\n' "${z_walls[@]}" | median)
  zb=$(printf '%s\n' "${z_walls[@]}" | best)
  zc=$(printf '%s\n' "${z_cpus[@]}" | median)
  zr=$(printf '%s\n' "${z_rss[@]}" | sort -g | tail -n 1)
  trw=$(printf '%s\n' "${tr_walls[@]}" | median)
  xcp=$(pair_median "${z_walls[@]}" -- "${cp_walls[@]}")
  xtr=$(pair_median "${z_walls[@]}" -- "${tr_walls[@]}")
  wall_med[$n]=$zw
  cpu_med[$n]=$zc
  rss_max[$n]=$zr
  rows+=("$(awk -v n="$n" -v b="$bytes" -v ob="$out_bytes" -v f="$faulty" -v cpw="$cpw" -v cpb="$cpb" -v cpc="$cpc" \
    -v cpr="$cpr" -v zw="$zw" -v zb="$zb" -v zc="$zc" -v zr="$zr" -v trw="$trw" -v xcp="$xcp" -v xtr="$xtr" 'BEGIN {
      printf "%10d %8.2f %6.1f %8.2f %7d | %8.4f %8.4f %8.4f %6d | %8.4f | %8.4f %8.4f %8.4f %8.1f %8.2f %6d | %6.2f %6.1f\n",
        n, b / 1e6, b / n, ob / 1e6, f, cpb, cpw, cpc, cpr, trw, zb, zw, zc, b / 1e6 / zw, n / 1e6 / zw, zr, xtr, xcp }')")
  rm -f "out-$n.cal" "copy-$n.asm" "tr-$n.out"
done

echo "Whole program, $reps runs each, cp, tr and zibrotan interleaved; times in seconds (best, median; CPU = user + sys,"
echo "median), throughput (input MB/s, million lines/s) from the median wall time, peak RSS the largest of the"
echo "runs in KiB."
echo
printf '%10s %8s %6s %8s %7s | %8s %8s %8s %6s | %8s | %8s %8s %8s %8s %8s %6s | %6s %6s\n' \
  "lines" "MB" "B/line" "out MB" "faulty" "cp best" "cp med" "cp CPU" "cp RSS" "tr med" \
  "zib best" "zib med" "zib CPU" "MB/s" "Mlines/s" "RSS" "/ tr" "/ cp"
for row in "${rows[@]}"; do echo "$row"; done
echo "(/ tr, / cp: zibrotan's wall time over that of tr a-z A-Z and of cp on the same file, the median of the"
echo " ratios of the runs taken in turn)"
echo

# The targets.
missed=0
# target OK TEXT: prints TEXT with "met" (OK is 1) or "MISSED", and counts misses.
target() {
  local ok=$1
  shift
  if [ "$ok" = 1 ]; then
    echo "$*: met"
  else
    echo "$*: MISSED"
    missed=$((missed + 1))
  fi
}
set -- $sizes
first=$1
last=${!#}
if [ -n "${wall_med[1000000]:-}" ]; then
  ratio=$(printf '%s\n' "${rows[@]}" | awk '$1 == 1000000 { print $(NF - 1) }')
  cp_ratio=$(printf '%s\n' "${rows[@]}" | awk '$1 == 1000000 { print $NF }')
  target "$(awk -v r="$ratio" -v k="$reps" 'BEGIN { print (r != "" && r <= 2 && k >= 7) }')" \
    "translation / tr a-z A-Z, 1,000,000 lines: x$ratio wall, median of $reps pairs (target at most x2, 7 pairs or more)"
  echo "translation / cp, 1,000,000 lines: x$cp_ratio wall (for comparison: cp never brings the bytes into user space)"
fi
rss_top=$(for n in $sizes; do echo "${rss_max[$n]}"; done | sort -g | tail -n 1)
target "$(awk -v r="$rss_top" 'BEGIN { print (r <= 4096) }')" "peak RSS: at most $rss_top KiB (target at most 4096 KiB)"
if [ "$first" != "$last" ]; then
  target "$(awk -v a="${rss_max[$first]}" -v b="${rss_max[$last]}" \
    'BEGIN { d = b - a; if (d < 0) d = -d; print (d <= 0.1 * a) }')" \
    "RSS flat: $first lines ${rss_max[$first]} KiB, $last lines ${rss_max[$last]} KiB (target within 10%)"
  prev=""
  for n in $sizes; do
    if [ -n "$prev" ]; then
      text=$(awk -v a="$prev" -v b="$n" -v ta="${wall_med[$prev]}" -v tb="${wall_med[$n]}" -v ca="${cpu_med[$prev]}" \
        -v cb="${cpu_med[$n]}" 'BEGIN { printf "time linear: %d -> %d lines (x%g): wall x%.2f, CPU x%.2f (target at most x%g)",
                                        a, b, b / a, tb / ta, (ca > 0 ? cb / ca : 0), 1.1 * b / a }')
      target "$(awk -v a="$prev" -v b="$n" -v ta="${wall_med[$prev]}" -v tb="${wall_med[$n]}" \
        'BEGIN { print (tb / ta <= 1.1 * b / a) }')" "$text"
    fi
    prev=$n
  done
fi
# Other work on the machine makes wall times longer; CPU times far less.
if awk -v l="$start_load" -v c="$(nproc)" 'BEGIN { exit !(l > c) }'; then
  echo "note: load average $start_load at the start on $(nproc) CPUs: other work shares the machine; wall times"
  echo "      and their ratios are disturbed, the CPU ratios less so."
fi

if [ "$do_core" -eq 1 ]; then
  [ -x "$core" ] || { echo "run.sh: $core is missing" >&2; exit 1; }
  echo
  echo "Core without file I/O (Google Benchmark, corpus in memory; CPU column = time on the CPU):"
  core_lines=$(for n in $sizes; do echo "$n"; done | awk '$1 <= 1000000' | sort -g | tail -n 1)
  core_out=$("$core" --lines="${core_lines:-$first}" --benchmark_filter='BM_(CorpusCopy|ReadLines|TranslateCorpus)$' \
    --benchmark_min_time="$core_min_time" 2>&1)
  grep -E '^(BM_|Benchmark|-)' <<<"$core_out"
  if grep -q "ERROR OCCURRED" <<<"$core_out"; then
    echo "run.sh: the core benchmark reported an error" >&2
    exit 1
  fi
fi

if [ "$strict" -eq 1 ] && [ "$missed" -gt 0 ]; then
  echo "$missed target(s) missed" >&2
  exit 1
fi
