#!/usr/bin/env bash
# CI: the translator's browser page. Builds the command for this machine
# (the page's test compares the page with it), then the core, the page (its
# editor bundled from web/'s npm packages) and
# the core tests in WebAssembly; runs the core tests under Node and the page
# in headless Chromium, driven by puppeteer-core from tests/web.
#
#   bash .ci/web.sh      (ZIBROTAN_NATIVE_BUILD_DIR, default build; ZIBROTAN_WEB_BUILD_DIR, default build-web)
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages g++ cmake make libgtest-dev emscripten nodejs chromium
# A Node from elsewhere may bring its own npm, which Debian's would conflict with.
command -v npm >/dev/null || ensure_packages npm
export CI="${CI:-1}"

native="${ZIBROTAN_NATIVE_BUILD_DIR:-build}"
web="${ZIBROTAN_WEB_BUILD_DIR:-build-web}"

cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release
cmake --build "$native" -j2 --target zibrotan

# The page's editor and its bundler, and the test's driver and accessibility
# checker, as locked; no browser is downloaded. esbuild's binary comes in a
# package of its own, so no install script is needed.
(cd web && npm ci --no-audit --no-fund --ignore-scripts)
(cd tests/web && npm ci --no-audit --no-fund --ignore-scripts)

emcmake cmake -S . -B "$web" -DCMAKE_BUILD_TYPE=Release -DZIBROTAN_NATIVE="$(cd "$native" && pwd)/zibrotan"
cmake --build "$web" -j2
ctest --test-dir "$web" --output-on-failure -j2 --no-tests=error -E page_in_browser
# The page's test in full view: its speed figures belong in the log.
ctest --test-dir "$web" --verbose --no-tests=error -R page_in_browser
