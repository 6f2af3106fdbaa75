#!/usr/bin/env node
// The page's two speed figures, measured over several runs, to judge a
// change by more than the one run the page's test makes. Prints figures,
// asserts nothing.
//
//   node page_bench.js [--fresh] PAGE.html ZIBROTAN EXAMPLES_DIR [RUNS] [TRACE.json]
//
// Each run opens a 20,000-line file, presses a key in it (the keystroke
// figures), then opens a 100,000-line file (the load figure), as the page's
// test does, and times the command on the same 100,000 lines (best of
// three, with --report). The runs share one page, unless --fresh: each run
// then starts the browser anew, and its large file is the first the page
// meets, as in the page's test. With TRACE.json, the last run's keystroke and
// 100,000-line load are recorded with Chrome's tracing (TRACE-key.json,
// TRACE-load.json), for chrome://tracing or Perfetto.
"use strict";
const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { launchBrowser, repeatedExample, startStallProbe, stopStallProbe, timeKey } = require("./page_harness.js");

const fresh = process.argv.includes("--fresh");
const args = process.argv.slice(2).filter((a) => a !== "--fresh");
const [pagePath, program, examples] = args.slice(0, 3).map((p) => path.resolve(p));
const runs = Number(args[3] || 5);
const tracePath = args[4] ? path.resolve(args[4]) : "";
const work = fs.mkdtempSync(path.join(os.tmpdir(), "zibrotan-bench-"));
const example = fs.readFileSync(path.join(examples, "thermostat.asm"));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const repeated = (count) => repeatedExample(example, count);

function commandSeconds(name, bytes) {
  const dir = fs.mkdtempSync(path.join(work, "run-"));
  fs.writeFileSync(path.join(dir, name), bytes);
  let best = Infinity;
  for (let i = 0; i < 3; ++i) {
    const started = process.hrtime.bigint();
    childProcess.spawnSync(program, ["--report", "report.html", name, "out.cal"], { cwd: dir });
    best = Math.min(best, Number(process.hrtime.bigint() - started) / 1e9);
  }
  return best;
}

const spread = (values, digits) => {
  const sorted = [...values].sort((a, b) => a - b);
  const f = (v) => v.toFixed(digits);
  return `median ${f(sorted[Math.floor(sorted.length / 2)])}, min ${f(sorted[0])}, max ${f(sorted[sorted.length - 1])}`;
};

async function main() {
  const longPath = path.join(work, "long.asm");
  fs.writeFileSync(longPath, repeated(20000));
  const big = repeated(100000);
  const bigPath = path.join(work, "big.asm");
  fs.writeFileSync(bigPath, big);

  let browser = null;
  let page = null;
  const openPage = async () => {
    if (browser) await browser.close();
    browser = await launchBrowser(work);
    page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    page.on("pageerror", (error) => console.log("page error: " + error.message));
    await page.goto("file://" + pagePath);
    await page.waitForFunction(() => document.body.dataset.state === "done", { timeout: 30000 });
  };
  await openPage();
  const shown = () => page.$eval("body", (b) => Number(b.dataset.translations || 0));
  // Looked at on each change of the page, not once a frame, as the page's test does.
  const settled = (before) => page.waitForFunction((n) => Number(document.body.dataset.translations || 0) > n &&
                                                        document.body.dataset.state === "done",
                                                 { timeout: 180000, polling: "mutation" }, before);
  const figures = { keyShown: [], keyStall: [], load: [], command: [], ratio: [], loadStall: [], worker: [] };
  for (let run = 0; run < runs; ++run) {
    if (fresh && run > 0) await openPage();
    let before = await shown();
    await (await page.$("#file")).uploadFile(longPath);
    await settled(before);
    await page.click("#source");
    await sleep(300);
    const traceKey = tracePath && run === runs - 1;
    if (traceKey) await page.tracing.start({ path: tracePath.replace(/\.json$/, "") + "-key.json", screenshots: false });
    const key = await timeKey(page, "z", async (action) => {
      const before = await shown();
      await action();
      await settled(before);
    });
    if (traceKey) await page.tracing.stop();
    figures.keyStall.push(key.longest);
    figures.keyShown.push(key.shown);
    // Every diagnostic listed, as the page's test leaves it.
    if (await page.$eval("#diagnostics-all", (b) => !b.hidden)) await page.click("#diagnostics-all");

    const command = commandSeconds("big.asm", big);
    const trace = tracePath && run === runs - 1;
    if (trace) await page.tracing.start({ path: tracePath.replace(/\.json$/, "") + "-load.json", screenshots: false });
    await startStallProbe(page, 10);
    before = await shown();
    const input = await page.$("#file");
    const started = Date.now();
    await input.uploadFile(bigPath);
    await settled(before);
    const seconds = (Date.now() - started) / 1000;
    if (trace) await page.tracing.stop();
    figures.loadStall.push(await stopStallProbe(page));
    const status = await page.$eval("#status", (s) => s.textContent);
    figures.worker.push(Number((/translated in (\d+) ms/.exec(status) || [0, 0])[1]));
    figures.load.push(seconds);
    figures.command.push(command);
    figures.ratio.push(seconds / command);
    console.log(`run ${run + 1}: key ${Math.round(figures.keyShown[run])} ms, stall ${Math.round(figures.keyStall[run])} ms; ` +
                `100,000 lines ${seconds.toFixed(3)} s, command ${command.toFixed(3)} s, ratio ${(seconds / command).toFixed(1)}, ` +
                `worker ${figures.worker[run]} ms, stall ${Math.round(figures.loadStall[run])} ms`);
  }
  console.log(`keystroke shown (ms): ${spread(figures.keyShown, 0)}`);
  console.log(`keystroke, longest stall (ms): ${spread(figures.keyStall, 0)}`);
  console.log(`100,000 lines shown (s): ${spread(figures.load, 3)}`);
  console.log(`the command with --report (s): ${spread(figures.command, 3)}`);
  console.log(`ratio: ${spread(figures.ratio, 1)}`);
  console.log(`the worker (ms): ${spread(figures.worker, 0)}`);
  await browser.close();
}

main()
  .catch((error) => {
    console.log(String(error && error.stack || error));
    process.exitCode = 1;
  })
  .finally(() => fs.rmSync(work, { recursive: true, force: true }));
