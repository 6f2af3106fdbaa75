#!/usr/bin/env bash
# CI: the core tests on the portable scans, the path a processor without
# SSE2 takes (and the WebAssembly build), built here with ZIBROTAN_PORTABLE
# into a build folder of its own. Fails when a test fails or when any file
# of that build reaches a processor's intrinsics header.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages g++ cmake make libgtest-dev

build="${ZIBROTAN_PORTABLE_BUILD_DIR:-build-portable}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZIBROTAN_PORTABLE=ON
cmake --build "$build" -j2 --target zibrotan_tests

# The compiler's dependency files list every header each object read.
depfiles=$(find "$build" -name '*.o.d')
if [ -z "$depfiles" ]; then
  echo "portable.sh: no dependency files in $build: cannot tell which headers were read" >&2
  exit 1
fi
if intrinsics=$(grep -l -E '[a-z]*mmintrin\.h|immintrin\.h|arm_neon\.h' $depfiles); then
  echo "portable.sh: the portable build reaches a processor's intrinsics header in:" >&2
  echo "$intrinsics" >&2
  exit 1
fi

"$build/tests/zibrotan_tests"
