// Puts the page together as one file:
//   node assemble.js ENGINE.js WEB_DIR EXAMPLE.asm OUT.html VERSION
// The engine (the core in WebAssembly, inside its script) goes into the page
// as the text of the worker; the review's styles are taken from what the
// core's page writer writes, scoped to the review's container; the
// Content-Security-Policy names the page's one script and one style block by
// their hashes, so that nothing else can run or style the page. The page's
// script is bundled with the editor it uses (web/node_modules, from npm ci
// in web/); the editor's run-time style element is admitted by a nonce made
// for each build. ZIBROTAN_PAGE_UNMINIFIED=1 leaves the script readable, for
// debugging.
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");

const [enginePath, webDir, examplePath, outPath, version] = process.argv.slice(2);
if (!/^\d+\.\d+\.\d+$/.test(version || "")) fail("the version (the last argument) is missing or not n.n.n");
const read = (name) => fs.readFileSync(path.join(webDir, name), "utf8");
const fail = (message) => {
  console.error("assemble.js: " + message);
  process.exit(1);
};

const engine = fs.readFileSync(enginePath, "utf8");

// Inside the worker the engine finds no fetch, so that it reads the
// WebAssembly from the data it carries instead of fetching a data: address
// (which the policy forbids, as it forbids every fetch).
// worker.js is bundled with the module it shares with the page.
const workerText = () =>
  '"use strict";\nconst createZibrotanEngine = (function (fetch) {\n' + engine +
  "\nreturn createZibrotanEngine;\n})(undefined);\n" + bundle("worker.js");

// The review's styles, as the page writer writes them for any source.
async function reviewStyle() {
  const createEngine = require(path.resolve(enginePath));
  const module = await createEngine();
  const name = module._malloc(2);
  module.HEAPU8.set([120, 0], name);
  const result = module._zibrotan_translate(name, 0, name, name, 0);
  const at = module._zibrotan_text(result, 3) >>> 0;
  const page = Buffer.from(module.HEAPU8.slice(at, at + (module._zibrotan_text_size(result, 3) >>> 0))).toString("utf8");
  const match = /<style>([\s\S]*?)<\/style>/.exec(page);
  if (!match) fail("the review page has no <style>");
  return match[1];
}

// Every selector of the review's styles made to apply inside #review only:
// "body" becomes the container, ":root" rules (the page has its own) go.
function scoped(css) {
  let out = "";
  const rule = /([^{}]+)\{([^{}]*)\}|(@media[^{]*)\{|\}/g;
  for (let m; (m = rule.exec(css)); ) {
    if (m[3]) {
      out += m[3].trim() + "{\n";
    } else if (m[0] === "}") {
      out += "}\n";
    } else {
      const selectors = m[1].split(",").map((s) => s.trim()).filter((s) => s !== ":root");
      if (selectors.length === 0) continue;
      out += selectors.map((s) => (s === "body" ? "#review" : s === "*" ? "#review *" : "#review " + s)).join(",");
      out += "{" + m[2] + "}\n";
    }
  }
  return out;
}

// A script and the modules it imports (page.js: the editor's) as one
// minified script.
function bundle(entry) {
  let esbuild;
  try {
    esbuild = require(path.resolve(webDir, "node_modules", "esbuild"));
  } catch {
    fail("the page's editor and bundler are missing: run npm ci in " + webDir);
  }
  const result = esbuild.buildSync({
    entryPoints: [path.join(webDir, entry)],
    bundle: true,
    minify: !process.env.ZIBROTAN_PAGE_UNMINIFIED,
    format: "iife",
    target: "es2020",
    legalComments: "none",
    charset: "utf8",
    write: false,
    logLevel: "error",
  });
  return result.outputFiles[0].text;
}

const hash = (text) => "'sha256-" + crypto.createHash("sha256").update(text, "utf8").digest("base64") + "'";

(async () => {
  const style = "\n" + scoped(await reviewStyle()) + read("page.css");
  // A nonce for the one <style> element the editor makes at run time.
  const nonce = crypto.randomBytes(18).toString("base64");
  const bundled = bundle("page.js");
  if (bundled.split("{{STYLE_NONCE}}").length !== 2) fail("the page's script does not name {{STYLE_NONCE}} once");
  const script = "\n" + bundled.replace("{{STYLE_NONCE}}", () => nonce);
  if (/<\/script|<!--/i.test(script) || /<\/style/i.test(style)) fail("a script or style would end early");
  // Nothing is fetched, framed or submitted; the one script and one style
  // block are named by hash, the editor's style element by its nonce; the worker is made from the page's own text
  // (a blob: address), and only WebAssembly may be compiled at run time.
  const policy = [
    "default-src 'none'",
    `script-src ${hash(script)} 'wasm-unsafe-eval'`,
    `style-src ${hash(style)} 'nonce-${nonce}'`,
    "worker-src blob:",
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
  let page = read("page.html");
  const fill = (key, value) => {
    if (!page.includes(key)) fail("page.html has no " + key);
    page = page.replace(key, () => value);
  };
  fill("{{POLICY}}", policy);
  fill("{{STYLE}}", style);
  fill("{{SCRIPT}}", script);
  const worker = workerText();
  // It stands in a <script type="text/plain">: text that would end it or
  // change how it is parsed cannot be in it.
  if (/<\/script|<!--/i.test(worker)) fail("the worker's text holds </script or <!--");
  fill("{{ENGINE}}", worker);
  fill("{{VERSION}}", version);
  fill("{{EXAMPLE}}", fs.readFileSync(examplePath).toString("base64"));
  fs.writeFileSync(outPath, page);
})().catch((error) => fail(String(error && error.stack || error)));
