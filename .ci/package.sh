#!/usr/bin/env bash
# Packaging check: builds zibrotan in build-pkg, installs it into a scratch
# prefix, builds the Debian package with CPack, and checks that both hold the
# program, its manual page and the licence, and that the package says what it is.
# Exits non-zero when a step or a check fails.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages g++ binutils cmake make dpkg-dev file man-db groff-base

build="build-pkg"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

. .ci/checks.sh

# The manual page must render cleanly and carry a NAME line that whatis can index.
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l docs/zibrotan.1 2>&1 >/dev/null)
check "manual page renders without warnings" test -z "$man_warnings"
[ -z "$man_warnings" ] || echo "$man_warnings"
check "manual page has a NAME line for whatis" lexgrog docs/zibrotan.1

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZIBROTAN_BUILD_TESTS=OFF
cmake --build "$build" -j2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
check "project version is known ($version)" test -n "$version"
check "manual page names version $version" grep -q "^\.TH ZIBROTAN 1 .*\"zibrotan $version\"" docs/zibrotan.1

# cmake --install into a scratch prefix.
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix"
check "installed bin/zibrotan is executable" test -x "$prefix/bin/zibrotan"
check "installed share/man/man1/zibrotan.1 is the manual page" cmp -s docs/zibrotan.1 "$prefix/share/man/man1/zibrotan.1"
check "installed share/doc/zibrotan/copyright is the licence" cmp -s LICENSE "$prefix/share/doc/zibrotan/copyright"
check "man finds zibrotan under the prefix" \
  test "$(MANPATH="$prefix/share/man" man -w zibrotan)" = "$prefix/share/man/man1/zibrotan.1"

# runs_example BINARY: translates the bundled example with that binary.
runs_example() {
  local work
  work=$(mktemp -d "$scratch/run.XXXXXX")
  cp examples/thermostat.asm "$work/"
  (cd "$work" && "$1" thermostat.asm thermo.cal </dev/null >console.txt) &&
    grep -q "^Source lines / errors: [0-9]* / [0-9]*$" "$work/console.txt" &&
    cmp -s "$work/thermo.cal" examples/thermostat.cal
}
check "installed binary translates the example" runs_example "$prefix/bin/zibrotan"

# The Debian package.
deb="$build/zibrotan_${version}_${arch}.deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB)
check "cpack wrote $(basename "$deb")" test -f "$deb"

contents=$(dpkg-deb -c "$deb")
echo "$contents"
check "package holds ./usr/bin/zibrotan" grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/zibrotan$' <<<"$contents"
check "package holds ./usr/share/man/man1/zibrotan.1" \
  grep -Eq '^-rw-r--r-- root/root .* \./usr/share/man/man1/zibrotan\.1$' <<<"$contents"
check "package holds ./usr/share/doc/zibrotan/copyright" \
  grep -Eq '^-rw-r--r-- root/root .* \./usr/share/doc/zibrotan/copyright$' <<<"$contents"
# The package and cmake --install must deliver the same files.
package_files=$(awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' <<<"$contents" | sort)
installed_files=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
check "package files equal the installed files" test "$package_files" = "$installed_files"
[ "$package_files" = "$installed_files" ] || diff <(echo "$installed_files") <(echo "$package_files") || true

dpkg-deb -I "$deb"
unpacked="$scratch/unpacked"
dpkg-deb -x "$deb" "$unpacked"
unpacked_bin="$unpacked/usr/bin/zibrotan"
field() { dpkg-deb -f "$deb" "$1"; }
check "Package is zibrotan" test "$(field Package)" = zibrotan
check "Version is $version" test "$(field Version)" = "$version"
check "Architecture is $arch" test "$(field Architecture)" = "$arch"
check "Section is devel" test "$(field Section)" = devel
check "Maintainer names an address" grep -Eq '^.+ <[^ >]+@[^ >]+>$' <<<"$(field Maintainer)"
check "Description has a summary and a long text" test "$(field Description | wc -l)" -ge 2
# The C++ run-time is linked into the program: the C library is all it needs.
depends=$(field Depends)
echo "Depends: $depends"
check "Depends names the C library" grep -Eq '(^|, )libc6( |,|$)' <<<"$depends"
check "Depends names nothing but the C library" test -z "$(tr ',' '\n' <<<"$depends" | grep -Ev '^ *libc6( |$)')"
check "packaged binary needs no shared C++ run-time" \
  bash -c '! objdump -p "$1" | grep -E "NEEDED +(libstdc\+\+|libgcc_s)"' _ "$unpacked_bin"

check "packaged binary translates the example" runs_example "$unpacked/usr/bin/zibrotan"
check "packaged copyright file is the licence" cmp -s LICENSE "$unpacked/usr/share/doc/zibrotan/copyright"
check "packaged changelog is CHANGELOG.md" cmp -s CHANGELOG.md "$unpacked/usr/share/doc/zibrotan/CHANGELOG.md"
# One version everywhere: the package's, the program's (the manual's is
# checked above) and the changelog's newest.
check "the packaged program says it is $version" test "$("$unpacked_bin" --version)" = "zibrotan $version"
check "the changelog's newest section is $version" \
  test "$(grep -m1 '^## ' CHANGELOG.md | cut -d' ' -f2)" = "$version"

checks_done package
