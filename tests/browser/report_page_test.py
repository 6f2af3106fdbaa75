#!/usr/bin/python3
"""The review page in a real browser and in an HTML5 parser.

Makes the pages of the bundled example and of hostile sources with the built
program, checks that each one parses without a single HTML5 parse error
(html5lib in strict mode), and opens the example's page and a hostile one in
headless Chromium (--dump-dom) to check the document the browser built: one
row per source line, the faulty rows with their codes and texts, summary
links that lead to rows, and no markup from the source.

Usage: report_page_test.py ZIBROTAN EXAMPLE.asm DOCS_PAGE.html

DOCS_PAGE.html, the example's page in docs/, must be the page the program
makes now: docs/make-report.sh regenerates it.

Without Chromium or html5lib the test is skipped (exit code 77) on a
developer's machine, and fails where the environment variable CI is set:
there the CI script installs both, and a missing one is a fault of CI.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def missing(what):
    if os.environ.get("CI"):
        print(f"FAIL: {what} is missing, and CI must have it (.ci/run installs it)")
        sys.exit(1)
    print(f"SKIP: {what} is missing (apt-get install chromium python3-html5lib); set CI=1 to fail instead")
    sys.exit(SKIP)


try:
    import html5lib
except ImportError:
    html5lib = None
    missing("python3-html5lib (Debian's HTML5 parser)")

# ZIBROTAN_CHROMIUM names another browser binary of the same family.
CHROMIUM = os.environ.get("ZIBROTAN_CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"
if not os.access(CHROMIUM, os.X_OK):
    missing("chromium (the browser the page is checked in)")

program, example, docs_page = sys.argv[1], sys.argv[2], sys.argv[3]
work = tempfile.mkdtemp(prefix="zibrotan-page-")


def make_page(name, source_bytes):
    """Translates source_bytes with --report and returns the page's bytes."""
    src = os.path.join(work, name + ".asm")
    with open(src, "wb") as f:
        f.write(source_bytes)
    page = os.path.join(work, name + ".html")
    # Run in the scratch directory with names as docs/make-report.sh gives them.
    run = subprocess.run([program, "--report", name + ".html", name + ".asm", name + ".cal"], cwd=work,
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    check(run.returncode == 0, f"{name}: exit code {run.returncode}: {run.stderr[-300:]!r}")
    with open(page, "rb") as f:
        return page, f.read()


def source_lines(data):
    """The lines the translator reads: CR, CR LF or LF end a line, Ctrl-Z ends the input."""
    data = data.split(b"\x1a", 1)[0]
    if not data:
        return []
    lines = re.split(rb"\r\n|\r|\n", data)
    if data.endswith((b"\r", b"\n")):
        lines.pop()
    return lines


def strict_parse(name, html):
    parser = html5lib.HTMLParser(strict=True)
    try:
        parser.parse(html)
    except Exception as error:  # html5lib raises ParseError at the first parse error
        failures.append(f"{name}: HTML5 parse error: {error} {parser.errors[:3]}")


def dump_dom(page):
    profile = tempfile.mkdtemp(prefix="chromium-", dir=work)
    run = subprocess.run(
        [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         f"--user-data-dir={profile}", "--dump-dom", "file://" + page],
        stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
    if run.returncode != 0 or b"<html" not in run.stdout:
        failures.append(f"chromium could not load {page}: exit {run.returncode}, {run.stderr[-500:]!r}")
        return None
    return html5lib.parse(run.stdout, namespaceHTMLElements=False)


def text(element):
    return "".join(element.itertext())


def rows(dom):
    return [tr for tr in dom.iter("tr") if re.fullmatch(r"L[0-9]+", tr.get("id", ""))]


def check_links(name, dom):
    ids = {e.get("id") for e in dom.iter() if e.get("id")}
    links = [a.get("href") for a in dom.iter("a") if (a.get("href") or "").startswith("#")]
    check(links, f"{name}: no links in the page")
    for href in links:
        check(href[1:] in ids, f"{name}: link {href} leads to no row")
    summary = next((e for e in dom.iter("section") if e.get("id") == "summary"), None)
    check(summary is not None and any(True for _ in summary.iter("a")), f"{name}: the summary has no links")


def check_no_markup_from_source(name, dom):
    body = dom.find("body")
    for tag in ("script", "b", "img", "iframe"):
        check(not list(body.iter(tag)), f"{name}: a <{tag}> element made from the source")
    check(not list(dom.iter("script")), f"{name}: the page holds a script")


# The bundled example --------------------------------------------------------------
with open(example, "rb") as f:
    example_source = f.read()
page, html = make_page("thermostat", example_source)
strict_parse("example", html)
with open(docs_page, "rb") as f:
    check(f.read() == html, f"{docs_page} is not the page the program makes now: run docs/make-report.sh")
dom = dump_dom(page)
if dom is not None:
    got = rows(dom)
    count = len(source_lines(example_source))
    check(len(got) == count, f"example: {len(got)} rows for {count} source lines")
    check([tr.get("id") for tr in got] == [f"L{i}" for i in range(1, len(got) + 1)], "example: rows out of order")
    faulty = {tr.get("id"): text(tr) for tr in got if "f" in tr.get("class", "").split()}
    expected = {
        "L390": (46, 8, "end of statement expected"),
        "L392": (42, 11, "comma expected"),
        "L394": (46, 16, "end of statement expected"),
        "L396": (46, 9, "end of statement expected"),
        "L398": (2, 8, "quote at the end of the line"),
    }
    check(sorted(faulty) == sorted(expected), f"example: faulty rows {sorted(faulty)}")
    for row_id, (code, column, fault) in expected.items():
        row_text = faulty.get(row_id, "")
        check(f"^ {code}" in row_text, f"example: {row_id} has no marker line ^ {code}")
        check(f"error {code} at column {column}: {fault}" in row_text, f"example: {row_id} lacks its fault text")
    words = {tr.get("id") for tr in got if "w" in tr.get("class", "").split()}
    check(words == {"L396"}, f"example: rows with a word left as written: {sorted(words)}")
    check("'SIZE' is not a uPD7508 mnemonic; left as written." in faulty.get("L396", ""), "example: L396 word text")
    check_links("example", dom)
    check_no_markup_from_source("example", dom)

# A hostile source ---------------------------------------------------------------
hostile = (b"<b>x</b>\t<script>alert('&amp;')</script>\r\n"
           b"\tDB\t'<script>',\"q\" ; \x00\x01\x7f \xe9\xff 'A\xe2\x80\x8bB' e\xcc\x81\n"
           b"\tFOO\t1\n"
           b"; " + b"y" * 300 + b"\n"
           b"\tLAI\t5 6")  # no line end at the end of the file
page, html = make_page("hostile", hostile)
strict_parse("hostile", html)
dom = dump_dom(page)
if dom is not None:
    got = rows(dom)
    check(len(got) == 5, f"hostile: {len(got)} rows for 5 source lines")
    if len(got) == 5:
        first = text(got[0])
        check("<b>x</b>" in first and "<script>alert('&amp;')</script>" in first,
              f"hostile: the markup is not shown as text: {first!r}")
        second = text(got[1])
        # Zero-width and combining characters in hex, as the bytes they are.
        for shown in ("'<script>'", "\"q\"", "\\x00\\x01\\x7F \\xE9\\xFF", "'A\\xE2\\x80\\x8BB'", "e\\xCC\\x81"):
            check(shown in second, f"hostile: {shown} not shown in {second!r}")
        check("\x00" not in second, "hostile: a NUL reached the page")
        check("'FOO' is not a uPD7508 mnemonic" in text(got[2]), "hostile: the word row")
        check("y" * 252 in text(got[3]), "hostile: the long line")
        check("w" in got[3].get("class", "").split() and "line longer than 254 characters" in text(got[3]),
              "hostile: the long line is not marked as cut")
        check("error 46" in text(got[4]) and "f" in got[4].get("class", "").split(), "hostile: the last line")
    check_links("hostile", dom)
    check_no_markup_from_source("hostile", dom)

# More bad input: each gives a page without a parse error --------------------------
binary = bytes(range(256)) * 4
for name, source in (("empty", b""), ("binary", binary), ("all-faulty", b"\tLAI\t1 2\n\tRT X\n\tANP 1 2\n"),
                     ("long", (b"\t" + b"Q" * 400 + b"\r\n") * 3)):
    page, html = make_page(name, source)
    strict_parse(name, html)
    check(html.count(b'<tr id="L') == len(source_lines(source)), f"{name}: rows")

shutil.rmtree(work, ignore_errors=True)
for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("The pages parse without an HTML5 error, and Chromium renders them as expected.")
