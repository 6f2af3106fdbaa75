#!/usr/bin/env bash
# CI: the whole test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Fails on a failing test and on any sanitizer
# report, also one from a child process whose exit code a test expected.
# clang, because its checks of library calls catch more than gcc's (a null
# pointer passed to memcpy with a length of 0, for one).
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages clang libclang-rt-14-dev cmake ninja-build libgtest-dev

build="${ZIBROTAN_SANITIZE_BUILD_DIR:-build-asan}"
CXX="${CXX:-clang++}" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIBROTAN_SANITIZE=ON
cmake --build "$build" -j2

# Every report goes to a file of its own; a test that expects the program to
# fail cannot then hide a report behind the exit code it expected.
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"

status=0
ctest --test-dir "$build" --output-on-failure -j2 || status=$?

if compgen -G "$reports/*" > /dev/null; then
  echo "Sanitizer reports:" >&2
  for report in "$reports"/*; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
