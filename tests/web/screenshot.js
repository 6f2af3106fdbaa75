#!/usr/bin/env node
// Takes the README's picture of the page: the example loaded by its button,
// the editors scrolled to its faulty lines, in headless Chromium.
//
//   node tests/web/screenshot.js build-web/zibrotan.html docs/web-page.png
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const [pagePath, pngPath] = process.argv.slice(2).map((p) => path.resolve(p));

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "zibrotan-shot-"));
  const browser = await puppeteer.launch({
    executablePath: process.env.ZIBROTAN_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    userDataDir: profile,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run", "--hide-scrollbars"],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 1000 });
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
    await page.goto("file://" + pagePath);
    await page.waitForFunction(() => document.body.dataset.state === "done");
    await page.click("#example");
    await page.waitForFunction(() => document.body.dataset.translations === "2" && document.body.dataset.state === "done");
    // The source and output scrolled to the faulty lines near the end.
    await page.evaluate(() => {
      for (const scroller of document.querySelectorAll(".cm-scroller")) scroller.scrollTop = scroller.scrollHeight;
      window.scrollTo(0, 0);
    });
    await new Promise((resolve) => setTimeout(resolve, 300));
    await page.screenshot({ path: pngPath });
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
