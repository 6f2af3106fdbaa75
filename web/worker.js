// The translation, off the page's thread: one message in (the source's
// text and how it is saved as bytes, the names and the options), one
// message out (everything the run wrote). The encoding of the source and the
// decoding of the output are done here too, so that the page's thread does
// no work in proportion to the source's size.
"use strict";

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

// Once started, the engine translates a made-up source of some thousands
// of lines, unseen: its first long run is several times slower than the
// next ones, and it is better paid for here than when a large file comes.
const enginePromise = createZibrotanEngine().then((engine) => {
  const line = encoder.encode("LOOP:\tLAI\t5\t; a comment\r\n\tDB\t'AB',0,1,2\r\n\tJMP\tLOOP\r\n");
  const count = 6000;
  const at = engine._malloc(line.length * count);
  for (let i = 0; i < count; ++i) engine.HEAPU8.set(line, at + i * line.length);
  const name = cString(engine, "x");
  engine._zibrotan_release(engine._zibrotan_translate(at, line.length * count, name, name, 0));
  engine._free(at);
  engine._free(name);
  return engine;
});

// The source's bytes: valid UTF-8 as UTF-8 (its byte-order mark written
// back), any other file one character a byte.
function sourceBytes(text, encoding, bom) {
  if (encoding === "latin1") {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  const body = encoder.encode(text);
  if (!bom) return body;
  const bytes = new Uint8Array(body.length + 3);
  bytes.set([0xef, 0xbb, 0xbf]);
  bytes.set(body, 3);
  return bytes;
}

function latin1Text(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 8192) text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
  return text;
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

// The output as the page's editor holds it (a line break is one LF), and
// what changed since the text sent before: the page applies only that when
// it shows the text sent before.
let sent = { generation: -1, lines: "" };
function outputChange(lines) {
  const old = sent.lines;
  let start = 0;
  const shortest = Math.min(old.length, lines.length);
  while (start < shortest && old.charCodeAt(start) === lines.charCodeAt(start)) ++start;
  let endOld = old.length;
  let endNew = lines.length;
  while (endOld > start && endNew > start && old.charCodeAt(endOld - 1) === lines.charCodeAt(endNew - 1)) {
    --endOld;
    --endNew;
  }
  return { base: sent.generation, from: start, to: endOld, insert: lines.slice(start, endNew) };
}

// Whether the translator's lines are not the editor's: a line end in the
// text other than the one the editor splits on.
function mixedLineEnds(text, lineEnd) {
  if (lineEnd === "\n") return text.includes("\r");
  if (lineEnd === "\r") return text.includes("\n");
  return /\r(?!\n)|(?<!\r)\n/.test(text);
}

// The review page less its rows (head and tail), and its rows, each less
// its "</tr>".
function splitReview(page) {
  const bodyStart = page.indexOf("<body>\n") + "<body>\n".length;
  const bodyEnd = page.lastIndexOf("</body>");
  const rowsOpen = page.indexOf("<tbody>\n", page.indexOf('<table class="lines" id="rows">')) + "<tbody>\n".length;
  const rowsClose = page.lastIndexOf("</tbody>", bodyEnd);
  const rows = page.slice(rowsOpen, rowsClose).split("</tr>\n");
  rows.pop();
  return {
    head: page.slice(bodyStart, rowsOpen) + "</tbody></table>",
    tail: page.slice(page.indexOf("</table>", rowsClose) + "</table>".length, bodyEnd),
    rows,
  };
}

// What the page needs to show this review when it shows the one of
// generation shown: the rows that changed, one by one while they are few,
// else every row from the first that changed. The rows are compared here,
// off the page's thread.
const kRowsReplaced = 400;
let lastReview = { generation: -1, rows: [] };
function reviewChange(page, generation, shown) {
  const { head, tail, rows } = splitReview(page);
  const old = shown === lastReview.generation ? lastReview.rows : [];
  const same = Math.min(old.length, rows.length);
  let replaced = [];
  let from = same;
  for (let i = 0; i < same; ++i) {
    if (old[i] === rows[i]) continue;
    if (replaced.length === kRowsReplaced) {
      from = replaced[0][0];
      replaced = [];
      break;
    }
    replaced.push([i, rows[i]]);
  }
  lastReview = { generation, rows };
  // The rows as one text: one string crosses to the page much faster than
  // as many.
  return { generation, head, tail, replaced, from, rows: rows.slice(from).join("</tr>\n") };
}

self.onmessage = async (event) => {
  const { generation, text, encoding, bom, lineEnd, shownReview, inputName, outputName, flags } = event.data;
  try {
    const engine = await enginePromise;
    const started = performance.now();
    const bytes = sourceBytes(text, encoding, bom);
    const sourceAt = engine._malloc(Math.max(bytes.length, 1));
    engine.HEAPU8.set(bytes, sourceAt);
    const inputAt = cString(engine, inputName);
    const outputAt = cString(engine, outputName);
    const result = engine._zibrotan_translate(sourceAt, bytes.length, inputAt, outputAt, flags);
    engine._free(sourceAt);
    engine._free(inputAt);
    engine._free(outputAt);
    // The memory may have grown during the run: HEAPU8 is read afresh.
    const textOf = (n) => {
      const at = engine._zibrotan_text(result, n) >>> 0;
      return engine.HEAPU8.slice(at, at + (engine._zibrotan_text_size(result, n) >>> 0));
    };
    const output = textOf(0);
    const outputLines = (encoding === "latin1" ? latin1Text(output) : utf8.decode(output)).replace(/\r\n/g, "\n");
    const reply = {
      generation,
      inputName,
      outputName,
      encoding,
      output: output.buffer,
      outputLines,
      outputChange: outputChange(outputLines),
      console: utf8.decode(textOf(1)),
      diagnostics: utf8.decode(textOf(2)),
      review: reviewChange(utf8.decode(textOf(3)), generation, shownReview),
      lines: engine._zibrotan_lines(result),
      errors: engine._zibrotan_errors(result),
      mixedLineEnds: mixedLineEnds(text, lineEnd),
      widths: { source: widestLine(bytes), output: widestLine(output) },
      milliseconds: 0,
    };
    sent = { generation, lines: outputLines };
    engine._zibrotan_release(result);
    reply.milliseconds = performance.now() - started;
    self.postMessage(reply, [reply.output]);
  } catch (error) {
    self.postMessage({ generation, failure: String(error) });
  }
};
