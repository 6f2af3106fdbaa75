#!/usr/bin/env node
// The translator's page in headless Chromium, driven as a person would:
// through the file input, the buttons, the keyboard in the editors, the
// links and the download button; checked with axe-core; and timed beside
// the command on the same source (the figures are printed, for CI's log).
//
//   node page_test.js PAGE.html ZIBROTAN EXAMPLES_DIR
//
// ZIBROTAN is the command built for this machine: the page's downloads,
// review and diagnostics must be what it writes for the same source.
// Without Chromium or the test's packages (npm ci in this folder) the test
// is skipped (77), unless the environment variable CI is set: then it fails.
"use strict";
const childProcess = require("child_process");
const { chromium, launchBrowser, repeatedExample, startStallProbe, stopStallProbe, timeKey } = require("./page_harness.js");
const fs = require("fs");
const os = require("os");
const path = require("path");

const SKIP = 77;
const failures = [];
function check(condition, what) {
  if (!condition) {
    failures.push(what);
    console.log("FAIL: " + what);
  }
}
function missing(what) {
  if (process.env.CI) {
    console.log(`FAIL: ${what} is missing, and CI must have it (.ci/web.sh installs it)`);
    process.exit(1);
  }
  console.log(`SKIP: ${what} is missing; set CI=1 to fail instead`);
  process.exit(SKIP);
}

let axeSource;
try {
  require.resolve("puppeteer-core");
  axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
} catch {
  missing("puppeteer-core or axe-core (npm ci in tests/web)");
}
if (!fs.existsSync(chromium)) missing("chromium");

const [pagePath, program, examples] = process.argv.slice(2).map((p) => path.resolve(p));
const work = fs.mkdtempSync(path.join(os.tmpdir(), "zibrotan-web-"));
const example = fs.readFileSync(path.join(examples, "thermostat.asm"));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What the command writes for source under name: the output, the page, the
// diagnostics, and how long it took.
function runProgram(name, source, args = []) {
  const dir = fs.mkdtempSync(path.join(work, "run-"));
  fs.writeFileSync(path.join(dir, name), source);
  const output = name.replace(/\.[^.]*$/, "") + ".cal";
  const started = process.hrtime.bigint();
  const run = childProcess.spawnSync(program, [...args, "--report", "report.html", name, output], { cwd: dir });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return {
    reportUrl: "file://" + path.join(dir, "report.html"),
    diagnostics: run.stderr.toString("utf8"),
    output: fs.readFileSync(path.join(dir, output)),
    seconds,
  };
}

const repeated = (count) => repeatedExample(example, count);

function writeWork(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

async function main() {
  const browser = await launchBrowser(work);
  try {
    await testPage(browser);
    await testKeeping(browser);
  } finally {
    await browser.close();
  }
}

async function testPage(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  // Every request the page makes, and every breach of its policy.
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  const problems = [];
  page.on("pageerror", (error) => problems.push("page error: " + error.message));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push("console error: " + message.text());
  });
  await page.evaluateOnNewDocument(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective));
  });
  await page.goto("file://" + pagePath);
  const pageUrl = page.url();

  const shown = () => page.$eval("body", (b) => Number(b.dataset.translations || 0));
  // Waits for the next translation the page shows, rows and all: looked at
  // on each change of the page, not once a frame, so that the time a
  // translation takes to be shown is the page's and not the next frame's.
  async function settled(before, timeout = 60000) {
    await page.waitForFunction((n) => Number(document.body.dataset.translations || 0) > n &&
                                      document.body.dataset.state === "done", { timeout, polling: "mutation" }, before);
  }
  // Chooses a file as a person does: a click on the file input, and the file
  // picked in the browser's dialog.
  async function choose(file) {
    const before = await shown();
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click("#file")]);
    await chooser.accept([file]);
    await settled(before);
  }
  await page.waitForFunction(() => document.body.dataset.state === "done", { timeout: 30000 });

  const client = await page.createCDPSession();
  let downloads = 0;
  // Clicks the download button (or has click click it) and returns the
  // bytes of the file it gives.
  async function download(expectedName, click = () => page.click("#download")) {
    const dir = path.join(work, "download-" + ++downloads);
    fs.mkdirSync(dir);
    await client.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir, eventsEnabled: true });
    const done = new Promise((resolve) => {
      const listener = (event) => {
        if (event.state !== "inProgress") {
          client.off("Browser.downloadProgress", listener);
          resolve(event.state);
        }
      };
      client.on("Browser.downloadProgress", listener);
    });
    await click();
    const state = await done;
    check(state === "completed", `download ${downloads}: ${state}`);
    const file = path.join(dir, expectedName);
    check(fs.existsSync(file), `download ${downloads}: no file named ${expectedName} (${fs.readdirSync(dir)})`);
    return fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
  }
  // The review's rows, once all are on the page.
  async function reviewRows() {
    await page.waitForFunction(() => document.querySelector("#review .later").hidden, { timeout: 60000 });
    return page.$$eval("#review #row-parts tr", (rows) => rows.map((r) => r.outerHTML));
  }
  async function commandRows(reportUrl) {
    const reportPage = await browser.newPage();
    await reportPage.goto(reportUrl);
    const result = {
      rows: await reportPage.$$eval("#rows tbody tr", (rows) => rows.map((r) => r.outerHTML)),
      summary: await reportPage.$eval("#summary", (s) => s.outerHTML),
    };
    await reportPage.close();
    return result;
  }
  const listed = () => page.$$eval("#diagnostics li", (items) => items.map((i) => i.textContent));
  // The source editor's line with the caret, and whether the editor has the focus.
  const caret = () => page.evaluate(() => ({
    line: Number(document.querySelector("#source .cm-lineNumbers .cm-activeLineGutter")?.textContent),
    text: document.querySelector("#source .cm-activeLine")?.textContent,
    focused: !!document.activeElement.closest("#source"),
  }));
  // The caret in the source editor: its line, and its column in characters.
  const caretAt = () => page.evaluate(() => {
    const selection = getSelection();
    const node = selection.focusNode;
    const line = node && (node.nodeType === 1 ? node : node.parentElement).closest("#source .cm-line");
    if (!line) return { focused: false };
    const before = document.createRange();
    before.setStart(line, 0);
    before.setEnd(selection.focusNode, selection.focusOffset);
    return {
      focused: !!document.activeElement.closest("#source"),
      line: Number(document.querySelector("#source .cm-lineNumbers .cm-activeLineGutter")?.textContent),
      column: before.toString().length,
      text: line.textContent,
    };
  });
  const inView = (selector) => page.$eval(selector, (row) => {
    const box = row.getBoundingClientRect();
    return box.height > 0 && box.top >= 0 && box.bottom <= innerHeight;
  });
  async function accessibility(what) {
    if ((await page.evaluate(() => typeof window.axe)) === "undefined") await page.evaluate(axeSource);
    const result = await page.evaluate(async () => {
      const run = await window.axe.run(document, { resultTypes: ["violations"] });
      return run.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
        .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", ")}`);
    });
    check(result.length === 0, `accessibility, ${what}: ${result.join("; ")}`);
  }

  // ---- The empty page, then the example one click away. ----
  await accessibility("the empty page");
  const version = childProcess.spawnSync(program, ["--version"]).stdout.toString().trim().split(" ")[1];
  check(/^\d+\.\d+\.\d+$/.test(version) && (await page.$eval("h1", (h) => h.textContent)).includes(` ${version} `),
        `the page's heading does not name the command's version ${version}`);
  let before = await shown();
  await page.click("#example");
  await settled(before);
  check((await download("thermostat.cal")).equals(fs.readFileSync(path.join(examples, "thermostat.cal"))),
        "the example's download differs from examples/thermostat.cal");
  const command = runProgram("thermostat.asm", example);
  const expected = await commandRows(command.reportUrl);
  const pageRows = await reviewRows();
  check(expected.rows.length === 401, `the command's page has ${expected.rows.length} rows`);
  check(JSON.stringify(pageRows) === JSON.stringify(expected.rows),
        `the review's ${pageRows.length} rows differ from the command's ${expected.rows.length}: first at ` +
        pageRows.findIndex((row, i) => row !== expected.rows[i]));
  check((await page.$eval("#review #summary", (s) => s.outerHTML)) === expected.summary,
        "the review's summary differs from the command's");
  const expectedDiagnostics = command.diagnostics.split("\n").filter(Boolean).map((l) => l.slice("thermostat.asm:".length));
  const diagnostics = await listed();
  check(JSON.stringify(diagnostics) === JSON.stringify(expectedDiagnostics),
        `diagnostics ${JSON.stringify(diagnostics)} are not the command's ${JSON.stringify(expectedDiagnostics)}`);
  check(/^UTF-8; lines end in CR LF/.test(await page.$eval("#encoding", (e) => e.textContent)), "the example's encoding");
  await accessibility("with the example");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  await accessibility("with the example, dark");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);

  // A click on the source puts the caret in its editor.
  await page.click("#source");
  check((await caret()).focused, "a click on #source does not focus the source editor");

  // A diagnostic's link, followed from the keyboard: the caret on its
  // character in the source editor, which is in view, and its row marked.
  const [targetLine, targetColumn] = expectedDiagnostics[0].split(":").map(Number);
  await (await page.$("#diagnostics li a")).focus();
  await page.keyboard.press("Enter");
  let focused = await caretAt();
  check(focused.focused && focused.line === targetLine && focused.column === targetColumn - 1 && (await inView("#source")) &&
        (await page.$eval("#L" + targetLine, (row) => row.classList.contains("at"))),
        `following the link to ${targetLine}:${targetColumn} gave ${JSON.stringify(focused)}`);
  // The editors, brought back into view: the caret at the diagnostic's line.
  const editorsInView = async () => {
    await page.evaluate(() => window.scrollTo(0, 0));
    await sleep(200);
  };
  await editorsInView();
  check((await caret()).line === targetLine, `the link to line ${targetLine}: the caret is at ${JSON.stringify(await caret())}`);
  // A review row under the focus (or the pointer) marks its lines in both editors.
  await page.$eval(`#L${targetLine + 2} th a`, (a) => a.focus({ preventScroll: true }));
  await editorsInView();
  const linked = await page.evaluate(() => ({
    source: [...document.querySelectorAll("#source .cm-linked")].map((l) => l.textContent),
    output: document.querySelectorAll("#output-editor .cm-linked").length,
  }));
  check(linked.source.length === 1 && linked.output >= 1, `a review row in focus: ${JSON.stringify(linked)}`);

  // A mark in the lint gutter puts the caret at its diagnostic.
  await page.click("#source");
  await page.keyboard.down("Control");
  await page.keyboard.press("Home");
  await page.keyboard.up("Control");
  const lastDiagnosticLine = Number(expectedDiagnostics[expectedDiagnostics.length - 1].split(":")[0]);
  // The editor draws the lines scrolled to in a frame of its own, and may
  // first bring the caret moved by Ctrl+Home back into view: scrolled to the
  // end until the last diagnostic's line and a mark beside it are drawn.
  await page.waitForFunction((line) => {
    const scroller = document.querySelector("#source .cm-scroller");
    scroller.scrollTop = scroller.scrollHeight;
    const numbers = [...document.querySelectorAll("#source .cm-lineNumbers .cm-gutterElement")];
    return numbers.some((n) => n.textContent === String(line)) &&
           document.querySelectorAll("#source .cm-lint-marker").length > 0;
  }, { timeout: 10000 }, lastDiagnosticLine);
  const markers = await page.$$("#source .cm-lint-marker");
  await markers[markers.length - 1].click();
  const atMark = await caret();
  check(atMark.focused && atMark.line === lastDiagnosticLine, `the last lint mark: ${JSON.stringify(atMark)}`);
  // The source line with the caret marks its review row.
  check(await page.$eval(`#L${lastDiagnosticLine}`, (row) => row.classList.contains("at")),
        "the caret's line is not marked in the review");

  // Warnings off: the word left as written is no longer reported.
  before = await shown();
  await page.click("#warnings");
  await settled(before);
  const warningsOff = await listed();
  check(warningsOff.length === expectedDiagnostics.filter((d) => !d.includes("warning:")).length &&
        warningsOff.every((d) => !d.includes("warning:")), `with warnings off: ${JSON.stringify(warningsOff)}`);
  before = await shown();
  await page.click("#warnings");
  await settled(before);

  // /N: the golden bytes without data sizes.
  before = await shown();
  await page.click("#nodatasize");
  await settled(before);
  check((await download("thermostat.cal")).equals(fs.readFileSync(path.join(examples, "thermostat_nodatasize.cal"))),
        "with /N the download differs from examples/thermostat_nodatasize.cal");
  before = await shown();
  await page.click("#nodatasize");
  await settled(before);

  // The output editor's lines (of a small output, all drawn), each mark of
  // a special character as "?"; and the lines of the command's output so.
  const outputEditorLines = () => page.$$eval("#output .cm-line", (lines) => lines.map((line) => {
    const copy = line.cloneNode(true);
    for (const mark of copy.querySelectorAll(".cm-specialChar")) mark.replaceWith("?");
    return copy.textContent;
  }));
  const outputLines = (output, latin1) => (latin1 ? output.toString("latin1") : new TextDecoder().decode(output))
    .split(/\r\n?|\n/).map((line) => line.replace(/[\u0000-\u0008\u000a-\u001f\u007f-\u009f]/g, "?"));
  async function checkOutputEditor(what, output, latin1) {
    const shown = await outputEditorLines();
    const expected = outputLines(output, latin1);
    check(JSON.stringify(shown) === JSON.stringify(expected),
          `${what}: the output editor shows ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}`);
  }

  // Typing into the source: a space typed and taken back, a Tab, and the
  // file's bytes. Leaves the source as the file with a tab added at its end.
  async function editAndCompare(name, bytes, encoding) {
    const file = writeWork(name, bytes);
    await choose(file);
    const latin1 = encoding === "Not UTF-8";
    await checkOutputEditor(name, runProgram(name, bytes).output, latin1);
    const said = await page.$eval("#encoding", (e) => e.textContent);
    check(said.startsWith(encoding), `${name}: the page says ${JSON.stringify(said)}, not ${encoding}`);
    await page.click("#source");
    await page.keyboard.down("Control");
    await page.keyboard.press("End");
    await page.keyboard.up("Control");
    let before = await shown();
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("End");
    await page.keyboard.press("Space");
    await settled(before);
    const end = bytes.subarray(-2).toString("latin1") === "\r\n" ? 2 : 1;
    const spaced = Buffer.concat([bytes.subarray(0, -end), Buffer.from(" "), bytes.subarray(-end)]);
    await checkOutputEditor(`${name}, a space typed at its end`, runProgram(name, spaced).output, latin1);
    before = await shown();
    await page.keyboard.press("Backspace");
    await settled(before);
    check((await download(name.replace(/\.asm$/, ".cal"))).equals(runProgram(name, bytes).output),
          `${name}: after a space typed and deleted, the download differs from the command's output`);
  }
  // Latin-1 text, CR LF, with bytes inside the data.
  await editAndCompare("latin1.asm", Buffer.from("; 20\xb0C \xe9t\xe9\r\n\tDB\t'\xe4\xf6',0\r\n\tNOP\r\n", "latin1"), "Not UTF-8");
  // Bytes 0x80 to 0x9F, which the web's "latin1" decoder takes for other characters.
  await editAndCompare("c1.asm", Buffer.from("; it\x92s\r\n\tDB\t'\x85\x80',0\r\n\tNOP\r\n", "latin1"), "Not UTF-8");
  // UTF-8 with its byte-order mark.
  await editAndCompare("bom.asm", Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]),
                                                 Buffer.from("; caf\u00e9\n\tDB\t'\u00e4',0\n\tNOP\n", "utf8")]), "UTF-8, with its byte-order mark");
  // Odd line ends and control bytes: the download is the command's.
  const odd = Buffer.concat([Buffer.from("; caf\xe9 \xff\xfe\r\n\tLAI\t5\r\n\tDB\t'\xe9', 0\n\tNOP\r", "latin1"),
                             Buffer.from([0, 0x1a, 0x0d, 0x0a, 0x80, 0x09, 0x41])]);
  await choose(writeWork("odd.asm", odd));
  check((await download("odd.cal")).equals(runProgram("odd.asm", odd).output),
        "a file that is not UTF-8: the download differs from the command's output");
  await checkOutputEditor("odd.asm", runProgram("odd.asm", odd).output, true);
  // A file dropped on the source editor is opened as the file input opens
  // it (its bytes kept), not inserted as text where it falls.
  const droppedBytes = Buffer.from("; dropped \xe9\r\n\tNOP\r\n", "latin1");
  const droppedPath = writeWork("dropped.asm", droppedBytes);
  const dropAt = await (await page.$("#source .cm-content")).boundingBox();
  before = await shown();
  for (const type of ["dragEnter", "dragOver", "drop"]) {
    await client.send("Input.dispatchDragEvent", {
      type, x: dropAt.x + 40, y: dropAt.y + 8, data: { items: [], files: [droppedPath], dragOperationsMask: 1 },
    });
  }
  await settled(before);
  await sleep(300);
  const dropped = await page.evaluate(() => ({
    lines: [...document.querySelectorAll("#source .cm-line")].map((l) => l.textContent),
    name: document.getElementById("source-name").textContent,
  }));
  check(JSON.stringify(dropped) === JSON.stringify({ lines: ["; dropped \xe9", "\tNOP", ""], name: "dropped.asm" }),
        `a file dropped on the source: ${JSON.stringify(dropped)}`);
  check((await download("dropped.cal")).equals(runProgram("dropped.asm", droppedBytes).output),
        "a file dropped on the source: the download differs from the command's output");
  // A character above U+00FF cannot go into a Latin-1 file.
  await choose(writeWork("latin1.asm", Buffer.from("; \xe9\r\n\tNOP\r\n", "latin1")));
  await page.click("#source");
  await page.keyboard.sendCharacter("\u2192");
  await sleep(400);
  check((await download("latin1.cal")).equals(runProgram("latin1.asm", Buffer.from("; \xe9\r\n\tNOP\r\n", "latin1")).output) &&
        !(await page.$eval("#source-note", (n) => n.hidden)), "a character above U+00FF typed into a Latin-1 file");

  // Tab types a tab; the typed work and the options are kept across a reload.
  await page.click("#source");
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await page.keyboard.press("Backspace");
  before = await shown();
  await page.keyboard.press("Tab");
  await page.keyboard.type("LAI 1 2");
  await page.click("#nodatasize");
  await settled(before);
  const typed = runProgram("latin1.asm", Buffer.from("\tLAI 1 2", "latin1"), ["/N"]);
  check((await download("latin1.cal")).equals(typed.output), "Tab and typing: the download differs");
  check(JSON.stringify(await listed()) === JSON.stringify([typed.diagnostics.trim().slice("latin1.asm:".length)]),
        `typed fault: ${JSON.stringify(await listed())} against the command's ${JSON.stringify(typed.diagnostics)}`);
  let violationsBefore = await page.evaluate(() => window.__violations);
  // At once: what was typed just now is kept as the page goes away.
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.state === "done", { timeout: 30000 });
  const kept = await page.evaluate(() => ({
    text: [...document.querySelectorAll("#source .cm-line")].map((l) => l.textContent).join("\n"),
    name: document.getElementById("download-name").textContent,
    noDataSize: document.getElementById("nodatasize").checked,
  }));
  check(kept.text === "\tLAI 1 2" && kept.name === "latin1.cal" && kept.noDataSize, `after a reload: ${JSON.stringify(kept)}`);
  check((await download("latin1.cal")).equals(typed.output), "after a reload the download differs");
  before = await shown();
  await page.click("#nodatasize");
  await settled(before);

  // Copy puts the output's text on the clipboard.
  await page.evaluate(() => {
    window.__copied = null;
    navigator.clipboard.writeText = async (text) => { window.__copied = text; };
  });
  await page.click("#copy");
  check((await page.evaluate(() => window.__copied)) === (await download("latin1.cal")).toString("latin1"),
        "Copy does not give the output's text");

  // Invisible and direction-changing characters are shown as marks in both editors.
  const hidden = Buffer.from("\tDB\t'A\u202eCBA',0\r\n; a\u200bb \u2066x\u2069 \u2067y\u2069 \u2068z\u2069\r\n", "utf8");
  await choose(writeWork("hidden.asm", hidden));
  const marks = await page.evaluate(() => ({
    source: document.querySelectorAll("#source .cm-specialChar").length,
    output: document.querySelectorAll("#output-editor .cm-specialChar").length,
  }));
  check(marks.source >= 8 && marks.output >= 8, `invisible characters shown as marks: ${JSON.stringify(marks)}`);
  check((await download("hidden.cal")).equals(runProgram("hidden.asm", hidden).output), "invisible characters: the download differs");

  // A UTF-16 file is named as such.
  await choose(writeWork("wide16.asm", Buffer.from("\ufeff\tNOP\r\n", "utf16le")));
  const wideNote = await page.$eval("#source-note", (n) => (n.hidden ? "" : n.textContent));
  check(wideNote.includes("UTF-16"), `a UTF-16 file: ${JSON.stringify(wideNote)}`);
  // ... and refused as the command refuses it: no output, nothing to download.
  const refused = await page.evaluate(() => ({
    status: document.getElementById("status").textContent,
    output: document.getElementById("output").textContent,
    download: document.getElementById("download").disabled,
  }));
  check(refused.status.includes("cannot translate 'wide16.asm': it is UTF-16 (little-endian) text") &&
        refused.output === "" && refused.download, `a UTF-16 file is refused: ${JSON.stringify(refused)}`);

  // A hostile source: shown as text, no element made from it.
  const hostile = '<script>window.__pwned=1</script><b id="bold">x</b>\n' +
                  '<img src="x" onerror="window.__pwned=2"> ; caf\u00e9 \u2192 \u00fcber\n' +
                  "\tDB\t'<i>', \"</textarea>\"\n";
  await choose(writeWork("source.asm", Buffer.from(hostile, "utf8")));
  const found = await page.evaluate(() => ({
    pwned: window.__pwned,
    // The review's own <i> marks the header lines' row; no other is made.
    elements: document.querySelectorAll("b, img, #bold, [onerror]").length +
              [...document.querySelectorAll("i")].filter((i) => i.textContent !== "written before line 1").length,
    scripts: document.scripts.length,
    row1: document.getElementById("L1").textContent,
    row2: document.getElementById("L2").textContent,
    output: document.getElementById("output").textContent,
  }));
  check(found.pwned === undefined && found.elements === 0 && found.scripts === 3, `hostile source: ${JSON.stringify(found)}`);
  check(found.row1.includes('<script>window.__pwned=1</script><b id="bold">x</b>'), "hostile source: line 1 not shown as text");
  check(found.row2.includes("caf\u00e9 \u2192 \u00fcber") && !found.row2.includes("\\x"),
        `UTF-8 not shown as text: ${JSON.stringify(found.row2)}`);
  check(found.output.includes("<script>window.__pwned=1</script>"), "hostile source: the output not shown as text");
  const hostileExpected = await commandRows(runProgram("source.asm", Buffer.from(hostile, "utf8")).reportUrl);
  check(JSON.stringify(await reviewRows()) === JSON.stringify(hostileExpected.rows), "hostile source: the review differs from the command's");

  // ---- Line ends: the editor's lines are the translator's. A file whose
  // line ends are CR LF, LF, CR, LF, CR LF, CR LF has 6 lines in the editor,
  // its diagnostic's link puts the caret on the character it names, and
  // its line ends are kept through edits and their undo. ----
  const mixed = Buffer.from("; mixed\r\n\tNOP\n\tLAI\t5\r\tNOP\n\tDB\t'\u00e9' X\r\n\tNOP\r\n", "utf8");
  const mixedCommand = runProgram("Mixed.asm", mixed);
  await choose(writeWork("Mixed.asm", mixed));
  const editorLines = () => page.$$eval("#source .cm-line", (lines) => lines.map((l) => l.textContent));
  const mixedShown = {
    lines: await editorLines(),
    status: await page.$eval("#status", (s) => s.textContent),
    encoding: await page.$eval("#encoding", (e) => e.textContent),
    diagnostics: await listed(),
  };
  check(JSON.stringify(mixedShown.lines) === JSON.stringify(["; mixed", "\tNOP", "\tLAI\t5", "\tNOP", "\tDB\t'\u00e9' X", "\tNOP", ""]) &&
        mixedShown.status.startsWith("6 lines") && mixedShown.encoding.includes("lines end in CR LF, some in LF and CR") &&
        JSON.stringify(mixedShown.diagnostics) === JSON.stringify([mixedCommand.diagnostics.trim().slice("Mixed.asm:".length)]),
        `mixed line ends: ${JSON.stringify(mixedShown)}; the command says ${JSON.stringify(mixedCommand.diagnostics)}`);
  // The name holds an upper-case letter: the output's is .CAL, as the command's rule has it.
  check((await download("Mixed.CAL")).equals(mixedCommand.output), "mixed line ends: the download differs from the command's output");
  // The file input shows the file it opened.
  check((await page.$eval("#file", (input) => input.files.length && input.files[0].name)) === "Mixed.asm",
        "the file input does not show the file it opened");
  // The link of "5:10", followed with the page scrolled to the list: the
  // caret before the X, in the source editor brought into view.
  await page.$eval("#diagnostics li a", (a) => a.scrollIntoView());
  check(!(await inView("#source")), "the source editor is in view before the link is followed");
  await page.click("#diagnostics li a");
  await sleep(200);
  const atFault = await caretAt();
  check(atFault.focused && atFault.line === 5 && atFault.text[atFault.column] === "X" && (await inView("#source")) &&
        (await page.$eval("#L5", (row) => row.classList.contains("at"))),
        `the link of 5:10: ${JSON.stringify(atFault)}, the source in view: ${await inView("#source")}`);
  // The X deleted; line 3's CR deleted and a line break typed in its place
  // (the file's own line end, CR LF); each taken back.
  before = await shown();
  await page.keyboard.press("Delete");
  await settled(before);
  const noX = Buffer.from(mixed.toString("latin1").replace("' X", "' "), "latin1");
  check((await download("Mixed.CAL")).equals(runProgram("Mixed.asm", noX).output), "mixed line ends: the X deleted");
  // Back in the editor, the caret where it was.
  await page.focus("#source-text");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("End");
  await page.keyboard.press("Delete");
  before = await shown();
  await page.keyboard.press("Enter");
  await settled(before);
  // (Enter indents the new line as the editor does: line 4 is as it shows.)
  const replacedEnd = await editorLines();
  const noCr = Buffer.from(noX.toString("latin1").replace("5\r\tNOP\n", `5\r\n${replacedEnd[3]}\n`), "latin1");
  check(replacedEnd.length === 7 && replacedEnd[3].trim() === "NOP" &&
        (await download("Mixed.CAL")).equals(runProgram("Mixed.asm", noCr).output),
        `mixed line ends, a line end replaced: ${JSON.stringify(replacedEnd)}`);
  await page.focus("#source-text");
  before = await shown();
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.down("Control");
    await page.keyboard.press("z");
    await page.keyboard.up("Control");
  }
  await settled(before);
  check((await download("Mixed.CAL")).equals(mixedCommand.output), "mixed line ends: after edits and their undo the download differs");
  // Kept across a reload with each line end: still 6 lines, the CR and LF ones named.
  violationsBefore = violationsBefore.concat(await page.evaluate(() => window.__violations));
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.state === "done", { timeout: 30000 });
  const mixedKept = { lines: await editorLines(), encoding: await page.$eval("#encoding", (e) => e.textContent) };
  check(mixedKept.lines.length === 7 && mixedKept.encoding.includes("some in LF and CR"), `mixed line ends after a reload: ${JSON.stringify(mixedKept)}`);

  // ---- Download, clicked right after a key: it waits for the key's
  // translation, saying so, and gives it. ----
  await page.click("#source");
  await page.keyboard.down("Control");
  await page.keyboard.press("End");
  await page.keyboard.up("Control");
  await page.keyboard.type("\tNO");
  let waiting = "";
  const typedOn = Buffer.concat([mixed, Buffer.from("\tNOP")]);
  const pendingDownload = await download("Mixed.CAL", async () => {
    await page.keyboard.press("P");
    // Clicked as soon as the editor holds the key.
    waiting = await page.evaluate(async () => {
      const last = () => [...document.querySelectorAll("#source .cm-line")].pop().textContent;
      while (last() !== "\tNOP") await new Promise((resolve) => setTimeout(resolve, 0));
      document.getElementById("download").click();
      return document.getElementById("status").textContent;
    });
  });
  check(waiting.startsWith("Translating") && pendingDownload.equals(runProgram("Mixed.asm", typedOn).output),
        `a download clicked right after a key (the page said ${JSON.stringify(waiting)}) is not the key's translation`);

  // ---- A file that looks binary is opened and translated, with a word;
  // a file of one line says "1 line"; a source not from the file input
  // leaves the input empty. ----
  const binary = Buffer.concat([Buffer.from([0x7f, 0x45, 0x4c, 0x46, 2, 1, 1, 0, 0, 0, 0, 0, 3, 0, 0x3e, 0]), Buffer.from("\r\n\tNOP\r\n")]);
  await choose(writeWork("prog.bin", binary));
  const binaryNote = await page.$eval("#source-note", (n) => (n.hidden ? "" : n.textContent));
  check(binaryNote.includes("looks like a binary file") && (await page.$eval("#status", (s) => s.textContent)).startsWith("2 lines"),
        `a binary file: ${JSON.stringify(binaryNote)}`);
  check((await download("prog.cal")).equals(runProgram("prog.bin", binary).output), "a binary file: the download differs");
  await choose(writeWork("ONE.ASM", Buffer.from("\tNOP")));
  check((await page.$eval("#status", (s) => s.textContent)).startsWith("1 line,") &&
        (await page.$eval("#source-note", (n) => n.hidden)), `one line: ${await page.$eval("#status", (s) => s.textContent)}`);
  check((await download("ONE.CAL")).equals(runProgram("ONE.ASM", Buffer.from("\tNOP")).output), "ONE.ASM: the download differs");
  before = await shown();
  await page.click("#example");
  await settled(before);
  check((await page.$eval("#file", (input) => input.files.length)) === 0, "the file input shows a file after the example is loaded");

  // ---- A long file: a stray key is an edit Ctrl+Z takes back; the same
  // file chosen again is read again; every row and diagnostic is reachable. ----
  const long = repeated(20000);
  const longPath = writeWork("long.asm", long);
  const longCommand = runProgram("long.asm", long);
  before = await shown();
  await (await page.$("#file")).uploadFile(longPath);
  // Until the translation of this file is shown, no download is offered.
  const offered = await page.evaluate(() => ({
    disabled: document.getElementById("download").disabled,
    name: document.getElementById("download-name").textContent,
  }));
  check(offered.disabled || offered.name === "long.cal", `right after a file is chosen: ${JSON.stringify(offered)}`);
  await settled(before);
  // A source of this size has all its rows on the page with its translation.
  check(await page.evaluate(() => document.getElementById("L20000") !== null),
        "20,000 lines: the last line's row is not on the page with the translation");
  await page.click("#source");
  before = await shown();
  await page.keyboard.press("x");
  await settled(before);
  before = await shown();
  await page.keyboard.down("Control");
  await page.keyboard.press("z");
  await page.keyboard.up("Control");
  await settled(before);
  check((await download("long.cal")).equals(longCommand.output), "20,000 lines: after a key and Ctrl+Z the download differs");
  check((await page.$eval("#status", (s) => s.textContent)).startsWith("20000 lines"), "20,000 lines: not all translated");
  before = await shown();
  await page.click("#source");
  await page.keyboard.press("y");
  await settled(before);
  await choose(longPath);
  check((await download("long.cal")).equals(longCommand.output), "20,000 lines: choosing the same file again does not reload it");

  // Every row is on the page, for the browser's find, and equals the command's.
  const longRows = await reviewRows();
  const longExpected = await commandRows(longCommand.reportUrl);
  check(longRows.length === longExpected.rows.length && longRows[longRows.length - 1] === longExpected.rows[longExpected.rows.length - 1],
        `20,000 lines: ${longRows.length} review rows, the command's page has ${longExpected.rows.length}`);
  check(await page.evaluate(() => window.find("L19999") || window.find(document.getElementById("L19999").textContent.trim().slice(0, 12))),
        "20,000 lines: the browser's find does not reach line 19,999");
  // Every diagnostic, on request; the last one's link lands in the source
  // editor and stays, its row on the page and marked.
  const longDiagnostics = longCommand.diagnostics.split("\n").filter(Boolean);
  check((await listed()).length < longDiagnostics.length, "20,000 lines: every diagnostic listed at once");
  await page.click("#diagnostics-all");
  check((await listed()).length === longDiagnostics.length, `20,000 lines: "Show all" lists ${(await listed()).length}`);
  const lastLink = await page.$("#diagnostics li:last-child a");
  const lastLine = Number((await lastLink.evaluate((a) => a.getAttribute("href"))).slice(2));
  await lastLink.evaluate((a) => a.scrollIntoView());
  await lastLink.click();
  const landed = { caret: await caretAt(), inView: await inView("#source") };
  await sleep(1500);
  const stayed = { caret: await caretAt(), inView: await inView("#source") };
  check(landed.inView && landed.caret.focused && landed.caret.line === lastLine && stayed.inView && stayed.caret.line === lastLine &&
        (await page.evaluate((line) => document.getElementById("L" + line)?.classList.contains("at"), lastLine)),
        `20,000 lines: the link to line ${lastLine} does not land and stay: ${JSON.stringify({ landed, stayed })}`);

  // ---- Speed, beside the command. ----
  // A keystroke in 20,000 lines: on screen, and the page answering.
  await page.click("#source");
  const keyFigures = await timeKey(page, "z", async (action) => {
    const before = await shown();
    await action();
    await settled(before);
  });
  console.log(`speed: a keystroke in 20,000 lines on screen in ${Math.round(keyFigures.shown)} ms; ` +
              `the longest the page did not answer until its translation was shown: ${Math.round(keyFigures.longest)} ms ` +
              "(target: 50 ms)");

  // 100,000 lines: output, diagnostics and the first review rows shown.
  const big = repeated(100000);
  const bigPath = writeWork("big.asm", big);
  const bigCommand = [runProgram("big.asm", big), runProgram("big.asm", big), runProgram("big.asm", big)];
  const commandSeconds = Math.min(...bigCommand.map((r) => r.seconds));
  await startStallProbe(page, 10);
  before = await shown();
  const fileInput = await page.$("#file");
  const started = Date.now();
  await fileInput.uploadFile(bigPath);
  await settled(before, 180000);
  const seconds = (Date.now() - started) / 1000;
  const bigGap = await stopStallProbe(page);
  console.log(`speed: 100,000 lines shown in ${seconds.toFixed(2)} s; the command with --report: ` +
              `${commandSeconds.toFixed(2)} s; ratio ${(seconds / commandSeconds).toFixed(1)} (target: 6); ` +
              `the longest the page did not answer: ${Math.round(bigGap)} ms; the page's status: ` +
              (await page.$eval("#status", (s) => s.textContent)));
  // The summary's link to the last faulty line brings that row in, and the download is the command's.
  const lastFault = await page.$("#review #faults tr:last-child td:last-child a:last-child");
  const lastFaultLine = await lastFault.evaluate((a) => a.textContent);
  await lastFault.evaluate((a) => a.scrollIntoView());
  await lastFault.click();
  check(Number(lastFaultLine) > 99000 && (await page.evaluate(() => document.activeElement.id)) === "L" + lastFaultLine &&
        (await inView("#L" + lastFaultLine)), `100,000 lines: the link to the last faulty line ${lastFaultLine}`);
  check((await download("big.cal")).equals(bigCommand[0].output), "100,000 lines: the download differs");
  // With the editors out of the window's view, an option changed (by a
  // script: a click would bring it into view) changes every output line,
  // and the output editor still draws only the lines near its own view.
  const drawnOutputLines = () => page.evaluate(() => document.querySelectorAll("#output .cm-line").length);
  await page.$eval("#L" + lastFaultLine, (row) => row.scrollIntoView());
  check(await page.$eval("#output-editor", (e) => e.getBoundingClientRect().bottom < 0), "100,000 lines: the output editor is in view");
  for (const turn of ["on", "off"]) {
    before = await shown();
    await page.$eval("#nodatasize", (box) => box.click());
    await settled(before, 180000);
    const drawn = await drawnOutputLines();
    check(drawn < 1000, `100,000 lines, /N turned ${turn} out of view: the output editor draws ${drawn} lines`);
  }
  check((await download("big.cal")).equals(bigCommand[0].output), "100,000 lines, /N on and off: the download differs");

  // ---- Wider than a phone, code in the review scrolls sideways and never
  // wraps; on a phone (390 px) each review row stacks its NEC line, its CALM
  // lines and the fault's reason, and nothing scrolls sideways but the
  // editors' long lines. ----
  const wide = Buffer.from("\tNOP\t; " + "ABCDEFGH ".repeat(20) + "\r\n\tNOP\r\n\tLAI\t5 6\r\n", "latin1");
  await choose(writeWork("wide.asm", wide));
  await page.setViewport({ width: 700, height: 740 });
  await sleep(200);
  const tablet = await page.evaluate(() => ({
    rowHeight: document.getElementById("L1").getBoundingClientRect().height,
    nextHeight: document.getElementById("L2").getBoundingClientRect().height,
    reviewScrolls: document.getElementById("review").scrollWidth > document.getElementById("review").clientWidth,
  }));
  check(tablet.rowHeight <= tablet.nextHeight + 1 && tablet.reviewScrolls, `700 px wide: ${JSON.stringify(tablet)}`);
  await page.setViewport({ width: 390, height: 844 });
  await sleep(200);
  await page.$eval("#L3", (row) => row.scrollIntoView());
  const phone = await page.evaluate(() => {
    const review = document.getElementById("review");
    const row = document.getElementById("L3");
    const cells = [...row.querySelectorAll("td")];
    const note = row.querySelector(".note");
    const seen = (element) => {
      const box = element.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && box.left >= 0 && box.right <= innerWidth && box.top >= 0 && box.bottom <= innerHeight;
    };
    const scroller = document.querySelector("#source .cm-scroller");
    const line = document.querySelector("#source .cm-line");
    return {
      reviewScrolls: review.scrollWidth > review.clientWidth,
      stacked: cells.length === 2 && cells[1].getBoundingClientRect().top >= cells[0].getBoundingClientRect().bottom - 1,
      necSeen: seen(cells[0]),
      calmSeen: seen(cells[1]) && cells[1].textContent.includes("MOVE"),
      reasonSeen: !!note && seen(note),
      editorScrolls: scroller.scrollWidth > scroller.clientWidth,
      lineHeight: line.getBoundingClientRect().height,
      pageScrolls: document.documentElement.scrollWidth > innerWidth,
    };
  });
  check(!phone.reviewScrolls && phone.stacked && phone.necSeen && phone.calmSeen && phone.reasonSeen && phone.editorScrolls &&
        phone.lineHeight < 30 && !phone.pageScrolls, `at a phone's width: ${JSON.stringify(phone)}`);
  await page.$eval("#L1", (row) => row.scrollIntoView());
  check(await page.$eval("#L1 td:last-child", (cell) => {
    const box = cell.getBoundingClientRect();
    return box.left >= 0 && box.right <= innerWidth;
  }), "at a phone's width a long line's CALM cell runs past the screen");
  await accessibility("at a phone's width");
  await page.setViewport({ width: 1280, height: 900 });

  // Nothing was fetched but the page itself, and the policy was never breached.
  const foreign = requests.filter((url) => url !== pageUrl && !url.startsWith("blob:"));
  check(foreign.length === 0, `requests beside the page: ${foreign.slice(0, 5)}`);
  const violations = violationsBefore.concat(await page.evaluate(() => window.__violations));
  check(violations.length === 0, `policy violations: ${violations}`);
  check(problems.length === 0, `errors: ${problems.slice(0, 5)}`);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
  check(/default-src 'none'/.test(policy) && !/'unsafe-inline'|'unsafe-eval'|\*/.test(policy), `the policy: ${policy}`);
}

// ---- Typed work is never lost: a new source is one step Ctrl+Z takes
// back, a file too large is refused before anything changes, a failed run
// offers nothing, each tab keeps its own work, a new tab the work of the tab
// closed last, a full storage is named, and a reload puts the caret and the
// view back. ----
async function testKeeping(browser) {
  // The engine's answer to a request, as it is when the engine aborts:
  // the page's worker is wrapped before the page starts, and answers the
  // next request so once asked to.
  const failNext = () => {
    const Real = window.Worker;
    window.Worker = class extends Real {
      postMessage(message, transfer) {
        if (!window.__failNext || message.generation === undefined) return super.postMessage(message, transfer);
        window.__failNext = false;
        setTimeout(() => this.onmessage({ data: { generation: message.generation,
          failure: "RuntimeError: Aborted(). Build with -s ASSERTIONS=1 for more info." } }), 50);
      }
    };
  };
  const problems = [];
  async function open() {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    page.on("pageerror", (error) => problems.push("page error: " + error.message));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push("console error: " + message.text());
    });
    await page.evaluateOnNewDocument(failNext);
    await page.evaluateOnNewDocument(() => {
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective));
    });
    await page.goto("file://" + pagePath);
    await page.waitForFunction(() => document.body.dataset.state === "done", { timeout: 30000 });
    return page;
  }
  const shown = (page) => page.$eval("body", (b) => Number(b.dataset.translations || 0));
  // A tab in the background draws no frames: the one driven is brought to the front.
  async function settle(page, action) {
    await page.bringToFront();
    const before = await shown(page);
    await action();
    await page.waitForFunction((n) => Number(document.body.dataset.translations || 0) > n && document.body.dataset.state === "done",
                               { timeout: 60000, polling: "mutation" }, before);
  }
  async function reload(page) {
    await page.bringToFront();
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.state === "done", { timeout: 30000 });
  }
  // What the source's tab shows: its text (of a small source, all drawn),
  // name, encoding and note, and the output's download name and bytes.
  const state = (page) => page.evaluate(() => ({
    text: [...document.querySelectorAll("#source .cm-line")].map((l) => l.textContent).join("\n"),
    name: document.getElementById("source-name").textContent,
    encoding: document.getElementById("encoding").textContent,
    download: document.getElementById("download-name").textContent,
  }));
  const noteOf = (page) => page.$eval("#source-note", (n) => (n.hidden ? "" : n.textContent));
  let downloads = 0;
  async function download(page, expectedName) {
    const dir = path.join(work, "keep-download-" + ++downloads);
    fs.mkdirSync(dir);
    const client = await page.createCDPSession();
    await client.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir, eventsEnabled: true });
    const done = new Promise((resolve) => client.on("Browser.downloadProgress", (e) => e.state !== "inProgress" && resolve(e.state)));
    await page.click("#download");
    check((await done) === "completed", `keeping: download ${downloads} did not complete`);
    const file = path.join(dir, expectedName);
    check(fs.existsSync(file), `keeping: no download named ${expectedName} (${fs.readdirSync(dir)})`);
    await client.detach();
    return fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
  }
  const key = async (page, combination) => {
    const keys = combination.split("+");
    for (const k of keys.slice(0, -1)) await page.keyboard.down(k);
    await page.keyboard.press(keys[keys.length - 1]);
    for (const k of keys.slice(0, -1).reverse()) await page.keyboard.up(k);
  };
  const typeAtEnd = async (page, text) => {
    await page.click("#source");
    await key(page, "Control+End");
    await page.keyboard.type(text);
  };

  // A Latin-1 file with CR line ends, edited: the work each way of putting a
  // new source in must give back whole to one Ctrl+Z.
  const tabA = await open();
  const aBytes = Buffer.from("; caf\xe9\r\tLAI\t5\r", "latin1");
  const aEdited = Buffer.concat([aBytes, Buffer.from("\tNOP", "latin1")]);
  await settle(tabA, async () => (await tabA.$("#file")).uploadFile(writeWork("a.asm", aBytes)));
  await settle(tabA, () => typeAtEnd(tabA, "\tNOP"));
  const aState = await state(tabA);
  const aOutput = runProgram("a.asm", aEdited).output;
  check((await download(tabA, "a.cal")).equals(aOutput), "keeping: the edited file's download is not the command's");
  const bBytes = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from("; \u00fcber\n\tNOP\n", "utf8")]);
  const bPath = writeWork("b.asm", bBytes);
  const dropAt = await (await tabA.$("#source .cm-content")).boundingBox();
  const ways = [
    ["the example", "thermostat.asm", () => tabA.click("#example")],
    ["a file opened", "b.asm", async () => (await tabA.$("#file")).uploadFile(bPath)],
    ["a file dropped", "b.asm", async () => {
      const client = await tabA.createCDPSession();
      for (const type of ["dragEnter", "dragOver", "drop"]) {
        await client.send("Input.dispatchDragEvent", {
          type, x: dropAt.x + 40, y: dropAt.y + 8, data: { items: [], files: [bPath], dragOperationsMask: 1 },
        });
      }
      await client.detach();
    }],
  ];
  for (const [way, name, action] of ways) {
    await settle(tabA, action);
    const replaced = await state(tabA);
    check(replaced.name === name, `keeping, ${way}: the source is ${replaced.name}`);
    await tabA.click("#source");
    await settle(tabA, () => key(tabA, "Control+z"));
    const back = await state(tabA);
    check(JSON.stringify(back) === JSON.stringify(aState), `keeping, ${way} and Ctrl+Z: ${JSON.stringify(back)}, not ${JSON.stringify(aState)}`);
    check((await download(tabA, "a.cal")).equals(aOutput), `keeping, ${way} and Ctrl+Z: the download is not the edited file's`);
  }
  // ... and Ctrl+Y puts the new source back.
  await tabA.click("#source");
  await settle(tabA, () => key(tabA, "Control+y"));
  check((await state(tabA)).name === "b.asm", "keeping: Ctrl+Y does not put the dropped file back");
  check((await download(tabA, "b.cal")).equals(runProgram("b.asm", bBytes).output), "keeping: the file put back by Ctrl+Y: the download");
  await tabA.click("#source");
  await settle(tabA, () => key(tabA, "Control+z"));

  // A file the page cannot hold (600 MB, sparse on disk) is refused, naming
  // its size and the command; nothing else changes.
  const hugePath = path.join(work, "huge.asm");
  fs.closeSync(fs.openSync(hugePath, "w"));
  fs.truncateSync(hugePath, 600 * 1000 * 1000);
  await (await tabA.$("#file")).uploadFile(hugePath);
  await tabA.waitForFunction(() => !document.getElementById("source-note").hidden, { timeout: 10000 }).catch(() => {});
  const huge = await noteOf(tabA);
  check(/huge\.asm is too large for the page \(600 MB\b/.test(huge) && huge.includes("the command translates it"),
        `keeping: a 600 MB file: the note says ${JSON.stringify(huge)}`);
  check(JSON.stringify(await state(tabA)) === JSON.stringify(aState), "keeping: a file too large changed the source");
  check((await download(tabA, "a.cal")).equals(aOutput), "keeping: after a file too large, the download");

  // A failed run (the engine aborts): the output, its download and the
  // review go, the source stays; the next run translates again.
  await tabA.evaluate(() => { window.__failNext = true; });
  await typeAtEnd(tabA, " ;x");
  await tabA.waitForFunction(() => document.body.dataset.state === "failed", { timeout: 10000 }).catch(() => {});
  const failure = await tabA.evaluate(() => ({
    state: document.body.dataset.state,
    status: document.getElementById("status").textContent,
    output: document.getElementById("output").textContent,
    download: document.getElementById("download").disabled,
    review: document.getElementById("review").hidden,
    source: [...document.querySelectorAll("#source .cm-line")].map((l) => l.textContent),
  }));
  check(failure.state === "failed" && failure.status.startsWith("The translation failed (RuntimeError: Aborted())") &&
        !failure.status.includes("ASSERTIONS") && failure.output === "" && failure.download && failure.review &&
        JSON.stringify(failure.source) === JSON.stringify(["; caf\xe9", "\tLAI\t5", "\tNOP ;x"]),
        `keeping: a failed run: ${JSON.stringify(failure)}`);
  await tabA.click("#source");
  await settle(tabA, () => key(tabA, "Backspace"));
  const aFailedEdit = Buffer.concat([aEdited, Buffer.from(" ;", "latin1")]);
  check((await download(tabA, "a.cal")).equals(runProgram("a.asm", aFailedEdit).output), "keeping: the run after a failed one");
  await tabA.click("#source");
  await settle(tabA, async () => {
    await key(tabA, "Backspace");
    await key(tabA, "Backspace");
  });
  check((await download(tabA, "a.cal")).equals(aOutput), "keeping: undone to the edited file again");

  // Two tabs: each keeps its own work across its reloads.
  const tabB = await open();
  const cBytes = Buffer.from("; c\r\n\tNOP\r\n", "latin1");
  await settle(tabB, async () => (await tabB.$("#file")).uploadFile(writeWork("c.asm", cBytes)));
  await settle(tabB, () => typeAtEnd(tabB, "\tLAI\t7"));
  const bState = await state(tabB);
  await reload(tabA);
  check(JSON.stringify(await state(tabA)) === JSON.stringify(aState), `keeping: tab A after its reload: ${JSON.stringify(await state(tabA))}`);
  check((await download(tabA, "a.cal")).equals(aOutput), "keeping: tab A's download after its reload");
  await reload(tabB);
  check(JSON.stringify(await state(tabB)) === JSON.stringify(bState), `keeping: tab B after its reload: ${JSON.stringify(await state(tabB))}`);
  await reload(tabA);
  check((await state(tabA)).name === "a.asm", "keeping: tab A after tab B's reload");
  // A new tab opens the work of the tab closed last.
  await tabB.close();
  const tabC = await open();
  check(JSON.stringify(await state(tabC)) === JSON.stringify(bState), `keeping: a new tab after tab B closed: ${JSON.stringify(await state(tabC))}`);
  check((await download(tabC, "c.cal")).equals(runProgram("c.asm", Buffer.from("; c\r\n\tNOP\r\n\tLAI\t7", "latin1")).output),
        "keeping: a new tab's download of the closed tab's work");
  await tabC.close();

  // Storage full: named as such, and the work stays in the tab.
  await tabA.evaluate(() => {
    window.__setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = () => { throw new DOMException("The quota has been exceeded.", "QuotaExceededError"); };
  });
  await settle(tabA, () => typeAtEnd(tabA, " ;"));
  await tabA.waitForFunction(() => !document.getElementById("source-note").hidden, { timeout: 5000 }).catch(() => {});
  const full = await noteOf(tabA);
  check(full.startsWith("The browser's storage is full") && !full.includes("too large"), `keeping: storage full: ${JSON.stringify(full)}`);
  check((await state(tabA)).text.endsWith("\tNOP ;"), "keeping: storage full: the work is not in the tab");
  await tabA.evaluate(() => { Storage.prototype.setItem = window.__setItem; });
  await tabA.click("#source");
  await settle(tabA, () => key(tabA, "Backspace"));
  await tabA.waitForFunction(() => document.getElementById("source-note").hidden, { timeout: 5000 }).catch(() => {});
  check((await noteOf(tabA)) === "", "keeping: the storage's note stays once the work is kept again");

  // A reload puts the caret and the source's view back where they were.
  await settle(tabA, async () => (await tabA.$("#file")).uploadFile(writeWork("long.asm", repeated(3000))));
  await tabA.click("#source");
  await key(tabA, "Control+End");
  for (let i = 0; i < 40; ++i) await tabA.keyboard.press("ArrowUp");
  await tabA.keyboard.press("ArrowRight");
  await sleep(300);
  const where = () => tabA.evaluate(() => ({
    line: document.querySelector("#source .cm-activeLineGutter")?.textContent,
    column: getSelection().focusOffset,
    scrollTop: document.querySelector("#source .cm-scroller").scrollTop,
  }));
  const before = await where();
  await reload(tabA);
  await sleep(300);
  const after = await where();
  check(Number(before.line) > 2900 && before.scrollTop > 30000 && after.line === before.line &&
        Math.abs(after.scrollTop - before.scrollTop) < 20, `keeping: a reload's caret and view: ${JSON.stringify({ before, after })}`);

  check((await tabA.evaluate(() => window.__violations)).length === 0, "keeping: policy violations");
  check(problems.length === 0, `keeping: errors: ${problems.slice(0, 5)}`);
  await tabA.close();
}

main()
  .catch((error) => failures.push("the test itself: " + (error && error.stack || error)))
  .finally(() => {
    fs.rmSync(work, { recursive: true, force: true });
    if (failures.length) {
      for (const failure of failures) console.log("FAIL: " + failure);
      process.exit(1);
    }
    console.log("page_test: all checks passed");
  });
