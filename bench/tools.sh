# Sourced by the benchmark scripts: builds build-bench when asked and finds
# the programs they time. Expects $build, $do_build and $script (the
# caller's name, for messages); sets build (absolute), zibrotan, corpus and
# measure.
if [ "$do_build" -eq 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZIBROTAN_BUILD_BENCHMARKS=ON -DZIBROTAN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 >/dev/null
fi
build=$(cd "$build" && pwd)
zibrotan="$build/zibrotan"
corpus="$build/bench/zibrotan_corpus"
measure="$build/bench/zibrotan_measure"
for tool in "$zibrotan" "$corpus" "$measure"; do
  [ -x "$tool" ] || { echo "$script: $tool is missing; build with -DZIBROTAN_BUILD_BENCHMARKS=ON" >&2; exit 1; }
done
