// What the page's test and its benchmark share: the browser they start, and
// how the page's speed is taken: the longest the page's thread did not
// answer (a timer that should fire every few milliseconds, and the longest
// gap between two firings), and how long after a key was pressed its effect
// was on screen (the frame after it).
"use strict";
const path = require("path");

// The browser: ZIBROTAN_CHROMIUM, or Debian's.
const chromium = process.env.ZIBROTAN_CHROMIUM || "/usr/bin/chromium";

// A source of count lines, the example's first 400 lines over and over, with
// CR LF: the large sources both measure.
function repeatedExample(example, count) {
  const lines = Buffer.from(example).toString("latin1").split(/\r?\n/).slice(0, 400);
  const repeated = [];
  for (let i = 0; i < count; ++i) repeated.push(lines[i % lines.length]);
  return Buffer.from(repeated.join("\r\n") + "\r\n", "latin1");
}

// Headless Chromium with a profile of its own in work and nothing that would
// reach the network. puppeteer-core is asked for only here, so that a test
// can say it is missing before.
function launchBrowser(work) {
  return require("puppeteer-core").launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, "profile"),
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run"],
  });
}

// Starts timing the page's gaps, a firing every `every` ms.
function startStallProbe(page, every) {
  return page.evaluate((every) => {
    window.__longest = 0;
    let last = performance.now();
    window.__probe = setInterval(() => {
      const now = performance.now();
      window.__longest = Math.max(window.__longest, now - last);
      last = now;
    }, every);
  }, every);
}

// Stops it: the longest gap, in ms.
function stopStallProbe(page) {
  return page.evaluate(() => {
    clearInterval(window.__probe);
    return window.__longest;
  });
}

// Before a key is pressed: keyShown(page) then gives the ms from the key to
// the frame that shows it.
function watchNextKey(page) {
  return page.evaluate(() => {
    window.__keyShown = new Promise((resolve) => {
      document.addEventListener("keydown", (event) => {
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - event.timeStamp), 0));
      }, { once: true, capture: true });
    });
  });
}

function keyShown(page) {
  return page.evaluate(() => window.__keyShown);
}

// Presses key and times it: settle(action) does the action and waits until
// its translation is shown; the page is then left a moment, so that work put
// off until then counts too. Gives { shown, longest } in ms.
async function timeKey(page, key, settle) {
  await startStallProbe(page, 5);
  await watchNextKey(page);
  await settle(() => page.keyboard.press(key));
  await new Promise((resolve) => setTimeout(resolve, 300));
  return { longest: await stopStallProbe(page), shown: await keyShown(page) };
}

module.exports = { chromium, launchBrowser, repeatedExample, startStallProbe, stopStallProbe, timeKey };
