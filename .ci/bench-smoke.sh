#!/usr/bin/env bash
# CI: the benchmarks build and run. Builds them optimised, runs the core
# benchmark once over every case and the whole-program benchmark on small
# corpora. It checks that they work, not how fast: no timing can fail it.
# Exits non-zero when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages g++ cmake make libbenchmark-dev

build="${ZIBROTAN_BENCH_BUILD_DIR:-build-bench}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZIBROTAN_BUILD_BENCHMARKS=ON -DZIBROTAN_BUILD_TESTS=OFF
cmake --build "$build" -j2

# Every core benchmark once, briefly, on a small corpus; a benchmark that
# skips with an error fails the run.
core_out=$("$build/bench/zibrotan_core_bench" --lines=2000 --benchmark_min_time=0.01)
echo "$core_out"
if grep -q "ERROR OCCURRED" <<<"$core_out"; then
  echo "bench-smoke: a core benchmark reported an error" >&2
  exit 1
fi

# The generator is deterministic: the same count gives the same bytes.
first=$("$build/bench/zibrotan_corpus" 3000 2>/dev/null | cksum)
second=$("$build/bench/zibrotan_corpus" 3000 2>/dev/null | cksum)
if [ "$first" != "$second" ]; then
  echo "bench-smoke: the corpus generator gave two different corpora" >&2
  exit 1
fi

# The whole program on small corpora, one run each; run.sh fails when a
# translation does not count every line.
bash bench/run.sh --no-build --build "$build" --lines "1000 10000" --reps 1 --core-min-time 0.01
echo "bench-smoke: ok"
