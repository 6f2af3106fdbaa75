#!/usr/bin/env bash
# CI: the fuzz target over the translation core for a bounded time. Fails on
# any crash, sanitizer report, broken invariant, timeout or memory blow-up,
# and prints the input that caused it; prints how many inputs were tried.
#   ZIBROTAN_FUZZ_SECONDS  time to fuzz (default 120)
#   ZIBROTAN_FUZZ_CORPUS   directory that keeps the inputs found across runs
#                          (default: a temporary one, dropped at the end)
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages clang libclang-rt-14-dev cmake ninja-build

seconds="${ZIBROTAN_FUZZ_SECONDS:-120}"
build="${ZIBROTAN_FUZZ_BUILD_DIR:-build-fuzz}"
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZIBROTAN_BUILD_FUZZERS=ON -DZIBROTAN_BUILD_TESTS=OFF
cmake --build "$build" -j2 --target zibrotan_fuzzer

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
corpus="${ZIBROTAN_FUZZ_CORPUS:-$scratch/corpus}"
# Findings of this run only, kept after it for replaying.
findings="$build/fuzz-findings"
rm -rf "$findings"
mkdir -p "$corpus" "$findings"

# New inputs go to the first corpus directory only; the seeds in the
# repository (fuzz/corpus and the examples) are read, never written. The
# fuzzer's report is shown as it comes and kept for the count at the end.
log="$scratch/fuzz.log"
status=0
"$build/fuzz/zibrotan_fuzzer" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/zibrotan.dict -print_final_stats=1 \
  -artifact_prefix="$findings/" \
  "$corpus" fuzz/corpus examples 2>&1 | tee "$log" || status=$?

tried="$(sed -n 's/^stat::number_of_executed_units: *\([0-9][0-9]*\)$/\1/p' "$log" | tail -n 1)"
rate="$(sed -n 's/^stat::average_exec_per_sec: *\([0-9][0-9]*\)$/\1/p' "$log" | tail -n 1)"
if [ -n "$tried" ]; then
  echo "The fuzzer tried $tried inputs in a run of $seconds seconds (${rate:-?} per second)."
else
  echo "The fuzzer reported no count of the inputs it tried." >&2
fi

if [ "$status" -ne 0 ] || compgen -G "$findings/*" > /dev/null; then
  echo "The fuzzer found a fault (exit code $status). Reproducers, as hex bytes:" >&2
  for finding in "$findings"/*; do
    [ -e "$finding" ] || continue
    echo "== $(basename "$finding")" >&2
    od -An -tx1 -v "$finding" >&2
  done
  echo "Saved in $findings; replay one with: $build/fuzz/zibrotan_fuzzer FILE" >&2
  exit 1
fi
# A run that cannot say how much it tried has not shown that it ran.
[ -n "$tried" ] || exit 1
