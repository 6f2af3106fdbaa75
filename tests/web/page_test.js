#!/usr/bin/env node
// The translator's page in headless Chromium, driven as a person would:
// through the file input, the check boxes, the text area, the links and the
// download button.
//
//   node page_test.js PAGE.html ZIBROTAN EXAMPLES_DIR
//
// ZIBROTAN is the command built for this machine: the page's review and
// diagnostics must be what it writes for the same source. Without Chromium
// or puppeteer-core (npm ci in this folder) the test is skipped (77), unless
// the environment variable CI is set: then it fails.
"use strict";
const childProcess = require("child_process");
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

let puppeteer;
try {
  puppeteer = require("puppeteer-core");
} catch {
  missing("puppeteer-core (npm ci in tests/web)");
}
const chromium = process.env.ZIBROTAN_CHROMIUM || "/usr/bin/chromium";
if (!fs.existsSync(chromium)) missing("chromium");

const [pagePath, program, examples] = process.argv.slice(2).map((p) => path.resolve(p));
const work = fs.mkdtempSync(path.join(os.tmpdir(), "zibrotan-web-"));
const example = fs.readFileSync(path.join(examples, "thermostat.asm"));

// What the command writes for source under name: the page, the diagnostics.
function runProgram(name, source, args = []) {
  const dir = fs.mkdtempSync(path.join(work, "run-"));
  fs.writeFileSync(path.join(dir, name), source);
  const output = name.replace(/\.[^.]*$/, "") + ".cal";
  const run = childProcess.spawnSync(program, [...args, "--report", "report.html", name, output], { cwd: dir });
  return {
    reportUrl: "file://" + path.join(dir, "report.html"),
    diagnostics: run.stderr.toString("utf8"),
    output: fs.readFileSync(path.join(dir, output)),
  };
}

async function main() {
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, "profile"),
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run"],
  });
  try {
    await testPage(browser);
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

  // Waits for the next translation the page shows, rows and all.
  const shown = () => page.$eval("body", (b) => Number(b.dataset.translations || 0));
  async function settled(before, timeout = 30000) {
    await page.waitForFunction((n) => Number(document.body.dataset.translations || 0) > n &&
                                      document.body.dataset.state === "done", { timeout }, before);
  }
  await page.waitForFunction(() => document.body.dataset.state === "done", { timeout: 30000 });

  const client = await page.createCDPSession();
  let downloads = 0;
  // Clicks the download button and returns the bytes of the file it gives.
  async function download(expectedName) {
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
    await page.click("#download");
    const state = await done;
    check(state === "completed", `download ${downloads}: ${state}`);
    const file = path.join(dir, expectedName);
    check(fs.existsSync(file), `download ${downloads}: no file named ${expectedName} (${fs.readdirSync(dir)})`);
    return fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
  }
  // The review's rows, scrolled through as a reader would, so that every
  // slice of them has come onto the page.
  async function rowsOf(selector) {
    for (let later; (later = await page.$("#review tr.later")); ) {
      await later.evaluate((row) => row.scrollIntoView());
      await page.waitForFunction((row) => !row.isConnected, { timeout: 5000 }, later);
    }
    return page.$$eval(selector, (rows) => rows.map((r) => r.outerHTML));
  }

  // The example through the file input: the golden bytes, the command's review.
  let before = await shown();
  const fileInput = await page.$("#file");
  await fileInput.uploadFile(path.join(examples, "thermostat.asm"));
  await settled(before);
  check((await download("thermostat.cal")).equals(fs.readFileSync(path.join(examples, "thermostat.cal"))),
        "the download differs from examples/thermostat.cal");

  const command = runProgram("thermostat.asm", example);
  const reportPage = await browser.newPage();
  await reportPage.goto(command.reportUrl);
  const expectedRows = await reportPage.$$eval("#rows tbody tr", (rows) => rows.map((r) => r.outerHTML));
  const expectedSummary = await reportPage.$eval("#summary", (s) => s.outerHTML);
  await reportPage.close();
  const pageRows = await rowsOf("#review #rows tbody tr");
  check(expectedRows.length === 401, `the command's page has ${expectedRows.length} rows`);
  check(JSON.stringify(pageRows) === JSON.stringify(expectedRows),
        `the review's ${pageRows.length} rows differ from the command's ${expectedRows.length}: first at ` +
        pageRows.findIndex((row, i) => row !== expectedRows[i]));
  check((await page.$eval("#review #summary", (s) => s.outerHTML)) === expectedSummary,
        "the review's summary differs from the command's");

  // The diagnostics are the command's, less the file name, each a link.
  const expectedDiagnostics = command.diagnostics.split("\n").filter(Boolean).map((l) => l.slice("thermostat.asm:".length));
  const diagnostics = await page.$$eval("#diagnostics li", (items) => items.map((i) => i.textContent));
  check(JSON.stringify(diagnostics) === JSON.stringify(expectedDiagnostics),
        `diagnostics ${JSON.stringify(diagnostics)} are not the command's ${JSON.stringify(expectedDiagnostics)}`);

  // A diagnostic's link, followed from the keyboard, brings its row into view.
  const firstLink = await page.$("#diagnostics li a");
  await firstLink.focus();
  await page.keyboard.press("Enter");
  const target = expectedDiagnostics[0].split(":")[0];
  const focused = await page.evaluate(() => {
    const row = document.activeElement;
    const box = row.getBoundingClientRect();
    return { id: row.id, marked: row.classList.contains("at"), inView: box.top >= 0 && box.bottom <= innerHeight };
  });
  check(focused.id === "L" + target && focused.marked && focused.inView,
        `following the link to line ${target} gave ${JSON.stringify(focused)}`);

  // Warnings off: the word left as written is no longer reported.
  before = await shown();
  await page.click("#warnings");
  await settled(before);
  const warningsOff = await page.$$eval("#diagnostics li", (items) => items.map((i) => i.textContent));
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

  // A file that is not UTF-8, with odd line ends: the download is still the
  // command's output byte for byte, never text decoded and encoded again.
  const odd = Buffer.concat([Buffer.from("; caf\xe9 \xff\xfe\r\n\tLAI\t5\r\n\tDB\t'\xe9', 0\n\tNOP\r", "latin1"),
                             Buffer.from([0, 0x1a, 0x0d, 0x0a, 0x80, 0x09, 0x41])]);
  fs.writeFileSync(path.join(work, "odd.asm"), odd);
  before = await shown();
  await fileInput.uploadFile(path.join(work, "odd.asm"));
  await settled(before);
  check((await download("odd.cal")).equals(runProgram("odd.asm", odd).output),
        "a file that is not UTF-8: the download differs from the command's output");

  // A faulty line typed in: its diagnostic, and its row marked.
  await page.$eval("#source", (box) => (box.value = ""));
  before = await shown();
  await page.focus("#source");
  await page.keyboard.type("  LAI 1 2");
  await settled(before);
  const typed = runProgram("source.asm", "  LAI 1 2");
  const typedDiagnostics = await page.$$eval("#diagnostics li", (items) => items.map((i) => i.textContent));
  check(JSON.stringify(typedDiagnostics) === JSON.stringify([typed.diagnostics.trim().slice("source.asm:".length)]),
        `typed fault: ${JSON.stringify(typedDiagnostics)} against the command's ${JSON.stringify(typed.diagnostics)}`);
  const typedRow = await page.$eval("#review #L1", (row) => ({ cls: row.className, text: row.textContent }));
  check(typedRow.cls.split(" ").includes("f") && typedRow.text.includes("\u2716") && typedRow.text.includes("error 46"),
        `typed fault: row 1 is ${JSON.stringify(typedRow)}`);

  // A hostile source pasted in: shown as text, no element made from it.
  const hostile = '<script>window.__pwned=1</script><b id="bold">x</b>\n' +
                  '<img src="x" onerror="window.__pwned=2"> ; caf\u00e9 \u2192 \u00fcber\n' +
                  "\tDB\t'<i>', \"</textarea>\"\n";
  before = await shown();
  await page.$eval("#source", (box, text) => {
    box.value = text;
    box.dispatchEvent(new InputEvent("input", { inputType: "insertFromPaste" }));
  }, hostile);
  await settled(before);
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
  check(found.pwned === undefined && found.elements === 0 && found.scripts === 2,
        `hostile source: ${JSON.stringify(found)}`);
  check(found.row1.includes('<script>window.__pwned=1</script><b id="bold">x</b>'), "hostile source: line 1 not shown as text");
  check(found.row2.includes("caf\u00e9 \u2192 \u00fcber") && !found.row2.includes("\\x"),
        `UTF-8 not shown as text: ${JSON.stringify(found.row2)}`);
  check(found.output.includes('<script>window.__pwned=1</script>'), "hostile source: the output not shown as text");
  const hostileRows = await rowsOf("#review #rows tbody tr");
  const hostileCommand = runProgram("source.asm", hostile);
  const hostileReport = await browser.newPage();
  await hostileReport.goto(hostileCommand.reportUrl);
  const hostileExpected = await hostileReport.$$eval("#rows tbody tr", (rows) => rows.map((r) => r.outerHTML));
  await hostileReport.close();
  check(JSON.stringify(hostileRows) === JSON.stringify(hostileExpected), "hostile source: the review differs from the command's");

  // 100,000 lines: the page keeps answering while they are translated and shown.
  const lines = example.toString("latin1").split(/\r?\n/).slice(0, 400);
  const big = Buffer.from(Array.from({ length: 250 }, () => lines.join("\r\n")).join("\r\n") + "\r\n", "latin1");
  const bigPath = path.join(work, "big.asm");
  fs.writeFileSync(bigPath, big);
  await page.evaluate(() => {
    window.__longestGap = 0;
    let last = performance.now();
    window.__probe = setInterval(() => {
      const now = performance.now();
      window.__longestGap = Math.max(window.__longestGap, now - last);
      last = now;
    }, 10);
  });
  before = await shown();
  const started = Date.now();
  await fileInput.uploadFile(bigPath);
  await settled(before, 180000);
  const seconds = (Date.now() - started) / 1000;
  // The summary's link to the last faulty line brings that row in.
  const lastLink = await page.$("#review #faults tr:last-child td:last-child a:last-child");
  const lastLine = await lastLink.evaluate((a) => a.textContent);
  await lastLink.evaluate((a) => a.scrollIntoView());
  await lastLink.click();
  const bigResult = await page.evaluate(() => {
    clearInterval(window.__probe);
    const row = document.activeElement;
    const box = row.getBoundingClientRect();
    return {
      gap: window.__longestGap,
      lines: document.querySelector("#review #lines").textContent,
      focused: row.id,
      inView: box.top >= 0 && box.bottom <= innerHeight,
    };
  });
  console.log(`100,000 lines: shown in ${seconds.toFixed(1)} s, the longest the page did not answer: ` +
              `${Math.round(bigResult.gap)} ms`);
  check(bigResult.lines === "100000" && Number(lastLine) > 99000 && bigResult.focused === "L" + lastLine && bigResult.inView,
        `100,000 lines: ${JSON.stringify(bigResult)}, the last faulty line's link ${lastLine}`);
  check(bigResult.gap < 1500, `100,000 lines: the page did not answer for ${Math.round(bigResult.gap)} ms`);
  check((await download("big.cal")).equals(runProgram("big.asm", big).output), "100,000 lines: the download differs");

  // Nothing was fetched but the page itself, and the policy was never breached.
  const foreign = requests.filter((url) => url !== pageUrl && !url.startsWith("blob:"));
  check(foreign.length === 0, `requests beside the page: ${foreign.slice(0, 5)}`);
  const violations = await page.evaluate(() => window.__violations);
  check(violations.length === 0, `policy violations: ${violations}`);
  check(problems.length === 0, `errors: ${problems.slice(0, 5)}`);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
  check(/default-src 'none'/.test(policy) && !/'unsafe-inline'|'unsafe-eval'|\*/.test(policy), `the policy: ${policy}`);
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
