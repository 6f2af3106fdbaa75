#!/usr/bin/env bash
# Windows check: cross-builds zibrotan for 64-bit Windows with mingw-w64 in
# build-win, runs its tests under Wine through CTest, builds the zip with
# CPack and checks what it holds. Exits non-zero when a step or a check fails.
#
# Wine keeps its prefix inside the build folder (never in $HOME), and one
# Wine server runs for the whole test run: started here with its output sent
# away, since a server that a test process starts on its own inherits that
# process's output and keeps CTest waiting for it to close.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
# `wine` on Debian 12 pulls in wine64 (the 64-bit loader); wine32 would need
# the i386 architecture and is not needed for a 64-bit program.
# libgtest-dev brings the GoogleTest sources that the cross build compiles.
ensure_packages cmake make g++ g++-mingw-w64-x86-64-posix wine libgtest-dev groff binutils-mingw-w64-x86-64 unzip binutils

build="build-win"
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
# No prompts to download Mono or Gecko while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

. .ci/checks.sh

# The page in the zip is rendered by groff, which only warns about what it
# cannot render (a stray control byte, an unknown escape).
# Both choices of the system-specific parts: the page is the Windows one.
html_warnings=$(groff -Thtml -man -ww docs/zibrotan.1 2>&1 >/dev/null; groff -Thtml -man -ww -rwindows=1 docs/zibrotan.1 2>&1 >/dev/null)
check "manual page renders as HTML without warnings" test -z "$html_warnings"
[ -z "$html_warnings" ] || echo "$html_warnings"

# A quote or a minus copied from a code sample of the manual into a source
# or a command must be the ASCII one: a straight quote is written \(aq (or
# \(dq) in the page's source, since groff renders ' as a curly one.
# straight_code TEXT: in TEXT (a rendering) a curly single quote stands only
# as an apostrophe inside a word (NEC's), and no minus sign stands at all.
straight_code() {
  local bad
  bad=$(LC_ALL=C.UTF-8 grep -nP '[\x{2018}\x{2212}]|(?<!\p{L})\x{2019}|\x{2019}(?!\p{L})' <<<"$1") || true
  [ -z "$bad" ] || { echo "$bad"; return 1; }
}
# lacks ERE TEXT: no match of ERE in TEXT; shows each match in its context
# when there are.
lacks() { ! grep -noE ".{0,20}($1).{0,20}" <<<"$2"; }
# html_text HTML: the text of a groff HTML page, without its markup, its
# entities written as characters.
html_text() {
  sed -e 's/<[^>]*>//g' -e 's/&lsquo;/\xe2\x80\x98/g; s/&rsquo;/\xe2\x80\x99/g; s/&minus;/\xe2\x88\x92/g' \
    -e 's/&#8216;/\xe2\x80\x98/g; s/&#8217;/\xe2\x80\x99/g; s/&#8722;/\xe2\x88\x92/g' \
    -e 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/\&/g' <<<"$1"
}
# quotes_only_messages HTML: a curly double quote only quotes a message of
# the program in prose: it opens before a bold text and closes after a bold
# or italic one.
quotes_only_messages() {
  local bad
  bad=$(grep -nE '&ldquo;($|[^<]|<[^b])|(^|[^>])&rdquo;|[^bi]>&rdquo;' <<<"$1") || true
  [ -z "$bad" ] || { echo "$bad"; return 1; }
}
linux_html=$(groff -Thtml -man docs/zibrotan.1 2>/dev/null)
linux_text=$(groff -Tutf8 -man -P-cbou docs/zibrotan.1 2>/dev/null)
check "the Linux manual (terminal) has straight quotes in its code" straight_code "$linux_text"
check "the Linux manual (HTML) has straight quotes in its code" straight_code "$(html_text "$linux_html")"
check "the Linux manual (HTML) has curly double quotes only around messages" quotes_only_messages "$linux_html"

cmake -S . -B "$build" --toolchain cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j2

mkdir -p "$WINEPREFIX"
# A server left over from an interrupted run of this prefix would refuse a
# second one.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# The first program of a server session starts Wine's background services
# (winedevice.exe), which live as long as the server and inherit that
# program's output. Started here with their output sent away, they are not
# started again by a test, whose output pipe they would hold open: CTest
# would then wait forever after the test has passed. The same start creates
# the prefix on a first run.
[ -f "$WINEPREFIX/system.reg" ] || echo "Creating the Wine prefix in $WINEPREFIX"
wineboot >/dev/null 2>&1

ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 --timeout 600

# The command-line cases every system shares, and those only Windows has, run
# by the native runner against zibrotan.exe under Wine: the same table the
# Linux build's tests run.
native="build"
[ -f "$native/CMakeCache.txt" ] || cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release
cmake --build "$native" -j2 --target zibrotan_shared_cli_tests
shared_cases() {
  env LC_ALL=C.UTF-8 ZIBROTAN_TEST_PROGRAM="$PWD/$build/zibrotan.exe" ZIBROTAN_TEST_EMULATOR=wine \
    "$native/tests/zibrotan_shared_cli_tests" --gtest_brief=1 "$@"
}
# Now and then Wine fails to start a program at all (seen once in a fresh
# prefix: exit code 1, no output), which a case that expects exit code 1 and
# no file change can take for the program's answer. A failed case is run
# once more, alone, and must pass then; the first failure stays in the log.
shared_cases_twice() {
  local log
  log=$(mktemp)
  shared_cases 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] && { rm -f "$log"; return 0; }
  local failing
  failing=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_.]*\).*/\1/p' "$log" | sort -u | paste -sd: -)
  rm -f "$log"
  [ -n "$failing" ] || return 1
  echo "Running the failed cases once more under Wine: $failing"
  shared_cases --gtest_filter="$failing"
}
check "command-line cases against zibrotan.exe under Wine" shared_cases_twice

# The example translates to the golden file's bytes.
example_out="$build/thermostat-under-wine.cal"
rm -f "$example_out"
wine "$build/zibrotan.exe" examples/thermostat.asm "$example_out" >/dev/null 2>&1 || true
check "the example translates under Wine to examples/thermostat.cal" cmp examples/thermostat.cal "$example_out"

# only_system_dlls EXE: the program imports no DLL of the compiler's run-time,
# so it runs on its own wherever it is unzipped.
only_system_dlls() {
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p')
  echo "$(basename "$1") imports: $(echo $dlls)"
  ! grep -Eiq '^(libstdc\+\+|libgcc|libwinpthread)' <<<"$dlls"
}
check "test program links the run-time statically" only_system_dlls "$build/tests/zibrotan_tests.exe"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip="$build/zibrotan-$version-win64.zip"
rm -f "$zip"
(cd "$build" && cpack -G ZIP)
check "cpack wrote $(basename "$zip")" test -f "$zip"
listing=$(unzip -Z1 "$zip" | grep -v '/$')  # files, not their folders
echo "$listing"
top="zibrotan-$version-win64"
expected="$top/README.txt $top/LICENSE.txt $top/CHANGELOG.txt $top/zibrotan.html $top/docs/report.png $top/docs/web-page.png"
expected="$expected $top/examples/thermostat.asm $top/examples/thermostat.cal $top/examples/thermostat_nodatasize.cal"
if [ -f "$build/zibrotan.exe" ]; then
  expected="$expected $top/zibrotan.exe"
  check "zibrotan.exe links the run-time statically" only_system_dlls "$build/zibrotan.exe"
fi
web_page=$(sed -n 's/^ZIBROTAN_WEB_PAGE:FILEPATH=//p' "$build/CMakeCache.txt")
[ -n "$web_page" ] || web_page="build-web/zibrotan.html"
# .ci/run builds the browser page (.ci/web.sh) before this script: the zip
# that CI checks holds it.
[ -z "${CI:-}" ] || check "the browser page $web_page is there for the zip" test -f "$web_page"
[ -f "$web_page" ] && expected="$expected $top/zibrotan-web.html"
for entry in $expected; do
  check "zip holds $entry" grep -qx "$entry" <<<"$listing"
done
check "zip holds nothing else" test "$(wc -l <<<"$listing")" -eq "$(wc -w <<<"$expected")"

# The zip as a user finds it: unzipped, the texts readable in any editor, the
# example translated there to its golden files.
unzipped="$build/unzipped"
rm -rf "$unzipped"
mkdir -p "$unzipped"
unzip -q "$zip" -d "$unzipped"
crlf_only() { [ "$(grep -c $'\r$' "$1")" -eq "$(wc -l <"$1")" ] && [ "$(tail -c 1 "$1")" = "" ]; }
# Notepad before Windows 10 1903 reads UTF-8 without a byte-order mark in
# the ANSI code page: a text is ASCII, or valid UTF-8 after a mark.
ascii_or_marked() {
  if [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ]; then
    iconv -f UTF-8 -t UTF-8 "$1" >/dev/null
  else
    ! LC_ALL=C grep -naP '[^\x00-\x7F]' "$1" | head -3 | grep .
  fi
}
for text in README.txt LICENSE.txt CHANGELOG.txt; do
  check "$text ends every line with CR LF" crlf_only "$unzipped/$top/$text"
  check "$text is ASCII or UTF-8 with a byte-order mark" ascii_or_marked "$unzipped/$top/$text"
done
readme=$(tr -d '\r' <"$unzipped/$top/README.txt")
check "README.txt is cmake/windows/README.txt" cmp -s cmake/windows/README.txt - <<<"$readme"
# README.txt is for Windows alone: no Linux steps, shell prompts or files,
# and no name of a file the zip does not hold (README.md and docs/*.md).
check "README.txt holds no Linux-only text" \
  lacks 'apt-get|dpkg|sudo|/dev/|/proc/|(^|[^a-z])man [a-z-]|^ *\$ |\./build|~/|\.md([^a-z]|$)' "$readme"
# Its folder's list names exactly the zip's files (the browser page only
# when the zip holds it), and every name with a folder is one of them.
listed=$(sed -n '/^In this folder$/,/^[A-Z].*[a-z]$/p' <<<"$readme" | sed -n 's|^    \([^ ][^ ]*\)  .*|\1|p' | tr '\\' / | sed "s|^|$top/|" | sort)
[ -f "$web_page" ] || listed=$(grep -vx "$top/zibrotan-web.html" <<<"$listed")
check "README.txt lists exactly the zip's files" test "$listed" = "$(sort <<<"$listing")"
[ "$listed" = "$(sort <<<"$listing")" ] || diff <(echo "$listed") <(sort <<<"$listing") || true
named_in_folders=$(grep -oE '(docs|examples)[\\/][A-Za-z0-9_.-]+' <<<"$readme" | tr '\\' / | sed "s|^|$top/|" | sort -u)
check "every file README.txt names in a folder is in the zip" \
  test -z "$(comm -23 <(echo "$named_in_folders") <(sort <<<"$listing"))"
manual=$(cat "$unzipped/$top/zibrotan.html")
check "zibrotan.html is the manual page for Windows" grep -q "WINDOWS BEHAVIOUR" <<<"$manual"
check "zibrotan.html has straight quotes in its code" straight_code "$(html_text "$manual")"
check "zibrotan.html has curly double quotes only around messages" quotes_only_messages "$manual"
# Prompts and names as a Windows user meets them: cmd's prompt in the
# examples, no Linux shell's, no file of Linux.
windows_manual_text=$(html_text "$manual" | tr '\n' ' ')
check "zibrotan.html shows cmd's prompt" grep -qF 'C:\> zibrotan' <<<"$windows_manual_text"
check "zibrotan.html shows no Linux shell's prompt" lacks '\$ +zibrotan' "$windows_manual_text"
check "zibrotan.html names no Linux file (/dev/, /proc/)" lacks '/(dev|proc)/' "$windows_manual_text"
[ -f "$web_page" ] && check "zibrotan-web.html is the browser page" cmp -s "$web_page" "$unzipped/$top/zibrotan-web.html"
if [ -f "$unzipped/$top/zibrotan.exe" ]; then
  rm -f "$unzipped/$top"/thermostat*.cal
  (cd "$unzipped/$top" && wine zibrotan.exe 'examples\thermostat.asm' thermostat.cal </dev/null >/dev/null 2>&1 &&
    wine zibrotan.exe 'examples\thermostat.asm' thermostat_nodatasize.cal /N </dev/null >/dev/null 2>&1) || true
  for golden in thermostat.cal thermostat_nodatasize.cal; do
    check "the unzipped example translates to examples\\$golden" \
      cmp "$unzipped/$top/examples/$golden" "$unzipped/$top/$golden"
  done
  # The version resource's strings (UTF-16) and the manifest (UTF-8), as
  # Explorer and the loader read them.
  resource=$(strings -el "$unzipped/$top/zibrotan.exe")
  for field in ProductName ZIBROTAN ProductVersion FileDescription LegalCopyright OriginalFilename zibrotan.exe CompanyName; do
    check "version resource holds $field" grep -qx "$field" <<<"$resource"
  done
  check "version resource holds the project's version $version" grep -qx "$version" <<<"$resource"
  # Each field's value, as windres reads the resource back.
  values=$(x86_64-w64-mingw32-windres -i "$unzipped/$top/zibrotan.exe" -O rc | sed -n 's/^ *VALUE "\([A-Za-z]*\)", "\(.*\)"$/\1=\2/p')
  copyright=$(grep -m1 '^Copyright ' LICENSE)
  for value in "CompanyName=${copyright#Copyright (c) [0-9]* }" "LegalCopyright=$copyright" \
    ProductName=ZIBROTAN "ProductVersion=$version" "FileVersion=$version" OriginalFilename=zibrotan.exe; do
    check "version resource's $value" grep -qxF "$value" <<<"$values"
  done
  manifest=$(strings "$unzipped/$top/zibrotan.exe")
  for element in '<supportedOS Id=' '<longPathAware' '<activeCodePage'; do
    check "manifest holds $element" grep -qF "$element" <<<"$manifest"
  done
fi

checks_done windows
