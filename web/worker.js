// The translation, off the page's thread: one message in (the source bytes,
// the names and the options), one message out (everything the run wrote).
"use strict";

const enginePromise = createZibrotanEngine();
const utf8 = new TextDecoder("utf-8");
const encoder = new TextEncoder();

// A NUL-ended UTF-8 copy of text in the engine's memory.
function cString(engine, text) {
  const bytes = encoder.encode(text);
  const at = engine._malloc(bytes.length + 1);
  engine.HEAPU8.set(bytes, at);
  engine.HEAPU8[at + bytes.length] = 0;
  return at;
}

// The widest line of bytes, in character cells as the review shows it at
// most: a tab takes up to eight, any byte but a printable ASCII one up to
// four (its hex).
function widestLine(bytes) {
  let widest = 0;
  let width = 0;
  for (let i = 0; i < bytes.length; ++i) {
    const b = bytes[i];
    if (b === 10 || b === 13) {
      if (width > widest) widest = width;
      width = 0;
    } else width += b === 9 ? 8 : b < 32 || b > 126 ? 4 : 1;
  }
  return Math.max(widest, width);
}

self.onmessage = async (event) => {
  const { generation, source, inputName, outputName, encoding, flags } = event.data;
  try {
    const engine = await enginePromise;
    const started = performance.now();
    const bytes = new Uint8Array(source);
    const sourceAt = engine._malloc(Math.max(bytes.length, 1));
    engine.HEAPU8.set(bytes, sourceAt);
    const inputAt = cString(engine, inputName);
    const outputAt = cString(engine, outputName);
    const result = engine._zibrotan_translate(sourceAt, bytes.length, inputAt, outputAt, flags);
    engine._free(sourceAt);
    engine._free(inputAt);
    engine._free(outputAt);
    // The memory may have grown during the run: HEAPU8 is read afresh.
    const text = (n) => {
      const at = engine._zibrotan_text(result, n) >>> 0;
      return engine.HEAPU8.slice(at, at + (engine._zibrotan_text_size(result, n) >>> 0));
    };
    const output = text(0);
    const reply = {
      generation,
      inputName,
      outputName,
      encoding,
      output: output.buffer,
      console: utf8.decode(text(1)),
      diagnostics: utf8.decode(text(2)),
      review: utf8.decode(text(3)),
      lines: engine._zibrotan_lines(result),
      errors: engine._zibrotan_errors(result),
      widths: { source: widestLine(bytes), output: widestLine(output) },
      milliseconds: 0,
    };
    engine._zibrotan_release(result);
    reply.milliseconds = performance.now() - started;
    self.postMessage(reply, [reply.output]);
  } catch (error) {
    self.postMessage({ generation, failure: String(error) });
  }
};
