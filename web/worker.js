// The translation, off the page's thread: one message in (a file just
// chosen, unread; or the source's text and how it is saved as bytes; or the
// bytes of a file not edited since it was read; the names and the options), one message out
// (everything the run wrote; an output shown whole comes just before it, on
// its own), and a second with the review's later rows when
// there are more than the page shows at once. A file chosen goes back to the
// page as its bytes, once read, before it is translated. The encoding of
// the source and the comparisons of the output and the review with the ones
// before are done here too. An output shown whole crosses as its bytes
// alone, the review's rows as the page writer's bytes: the page decodes
// them as it shows them.
import { describeBytes, latin1Text } from "./encoding.js";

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
const startEngine = () => createZibrotanEngine().then((engine) => {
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
let enginePromise = startEngine();

// Memory the engine writes for the first time costs the machine much more
// than memory written before (each page is found and cleared): a large
// source's run is about twice as fast on memory already written once. So
// once the first translation is sent, the engine's memory is made room
// enough for some 100,000 lines of source and written once, off the page's
// thread, a few megabytes a task so that a translation asked for meanwhile
// waits little; the worker holds those 48 MB from then on.
let roomMade = false;
function makeRoom(engine) {
  if (roomMade) return;
  roomMade = true;
  const blocks = [];
  const step = () => {
    const size = 4 << 20;
    const block = engine._malloc(size);
    engine.HEAPU8.fill(0, block, block + size);
    blocks.push(block);
    if (blocks.length < 12) setTimeout(step, 0);
    else for (const at of blocks) engine._free(at);
  };
  setTimeout(step, 0);
}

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

// The output of the run sent last, as far as the next run needs it to find
// what changed in the output shown: its text as the editor holds it, made
// only when first needed (a file just chosen is sent as bytes alone), from
// the run itself, which is kept in the engine's memory until the next.
const noneSent = { generation: -1, lines: "", result: 0, encoding: "utf-8", c1: false };
let sent = noneSent;

// Text n of a run, viewed where it stands in the engine's memory; the
// memory may have grown since the run, so HEAPU8 is read afresh.
function textOf(engine, result, n) {
  const at = engine._zibrotan_text(result, n) >>> 0;
  return engine.HEAPU8.subarray(at, at + (engine._zibrotan_text_size(result, n) >>> 0));
}

// The output of a run kept in the engine's memory as the editor holds it
// (each CR LF one LF), as text.
function editorLines(engine, result, encoding, c1) {
  engine._zibrotan_editor_text(result);
  const bytes = textOf(engine, result, 5);
  return encoding === "latin1" ? latin1Text(bytes, !c1) : utf8.decode(bytes);
}

// What changed from the output's text old to lines: the page applies only
// that when it shows old.
function outputChange(old, lines) {
  let start = 0;
  const shortest = Math.min(old.length, lines.length);
  while (start < shortest && old.charCodeAt(start) === lines.charCodeAt(start)) ++start;
  let endOld = old.length;
  let endNew = lines.length;
  while (endOld > start && endNew > start && old.charCodeAt(endOld - 1) === lines.charCodeAt(endNew - 1)) {
    --endOld;
    --endNew;
  }
  return { from: start, to: endOld, insert: lines.slice(start, endNew) };
}

// Where text (ASCII) first stands in bytes at or after from, or -1.
function find(bytes, text, from = 0) {
  const first = text.charCodeAt(0);
  next: for (let at = bytes.indexOf(first, from); at >= 0; at = bytes.indexOf(first, at + 1)) {
    if (at + text.length > bytes.length) return -1;
    for (let k = 1; k < text.length; ++k) if (bytes[at + k] !== text.charCodeAt(k)) continue next;
    return at;
  }
  return -1;
}

// Where text (ASCII) last starts in bytes before before, or -1.
function findLast(bytes, text, before) {
  const first = text.charCodeAt(0);
  next: for (let at = bytes.lastIndexOf(first, before - 1); at >= 0; at = at > 0 ? bytes.lastIndexOf(first, at - 1) : -1) {
    for (let k = 1; k < text.length; ++k) if (bytes[at + k] !== text.charCodeAt(k)) continue next;
    return at;
  }
  return -1;
}

// The review page less its rows (head and tail, as text), and its rows as
// the page writer's bytes: row i is rows[starts[i], starts[i + 1]), each
// ending in "</tr>\n". The engine hands the rows apart from the page, which
// they stand in at rowsAt. Only head and tail are decoded: the rows stay
// bytes until the page shows them.
const kRowEnd = "</tr>\n";
function splitReview(page, rows, rowsAt, starts) {
  const bodyStart = find(page, "<body>\n") + "<body>\n".length;
  const bodyEnd = findLast(page, "</body>", page.length);
  const tableEnd = find(page, "</table>", rowsAt) + "</table>".length;
  return {
    head: utf8.decode(page.subarray(bodyStart, rowsAt)) + "</tbody></table>",
    tail: utf8.decode(page.subarray(tableEnd, bodyEnd)),
    rows,
    starts,
  };
}

// What the page needs to show this review when it shows the one of
// generation shown: the rows that changed, one by one while they are few
// (as text, each less its "</tr>"), else every row from the first that
// changed, as bytes with where each starts. The rows are compared here, off
// the page's thread, by the engine.
// The run whose review was sent last is kept in the engine's memory until
// the next, whose rows are compared with its rows there: neither review is
// copied whole, only the rows sent. Of the rows sent, those the page puts on
// with the translation (firstRows of them) are copied for the first message,
// the rest (rest()) once that is on its way: the larger copy is then made
// while the page shows the first.
const kRowsReplaced = 400;
let lastReview = { generation: -1, result: 0, count: 0 };
function reviewChange(engine, result, page, rows, rowsAt, rowStarts, generation, shown, firstRows) {
  const { head, tail, starts } = splitReview(page, rows, rowsAt, rowStarts);
  const count = starts.length - 1;
  const old = shown === lastReview.generation ? lastReview.result : 0;
  const same = old ? Math.min(lastReview.count, count) : 0;
  const changed = (i) => engine._zibrotan_changed_row(old, result, i);
  let replaced = [];
  let from = same;
  for (let i = same ? changed(0) : 0; i < same; i = changed(i + 1)) {
    if (replaced.length === kRowsReplaced) {
      from = replaced[0][0];
      replaced = [];
      break;
    }
    replaced.push([i, utf8.decode(rows.subarray(starts[i], starts[i + 1] - kRowEnd.length))]);
  }
  if (lastReview.result) engine._zibrotan_release(lastReview.result);
  lastReview = { generation, result, count };
  // Rows first to last - 1, as bytes, and where each starts in them.
  const part = (first, last) => ({
    rows: rows.slice(starts[first], starts[last]).buffer,
    starts: starts.slice(first, last + 1).map((at) => at - starts[first]).buffer,
  });
  const split = Math.max(from, Math.min(firstRows, count));
  return {
    review: { generation, head, tail, replaced, from, count, ...part(from, split) },
    rest: split < count ? () => ({ generation, first: split, ...part(split, count) }) : null,
  };
}

self.onmessage = async (event) => {
  const { generation, file, text, loadedBytes, shownOutput, shownReview, inputName, outputName, flags, rowsAtOnce, rowsFirst } =
    event.data;
  let { encoding, bom } = event.data;
  try {
    const engine = await enginePromise;
    const started = performance.now();
    // A file just chosen comes unread: it is read here, and seen as the page
    // sees it, while the page reads it too. A file not edited since it was
    // read comes as its bytes.
    let bytes;
    if (file) {
      bytes = new Uint8Array(await file.arrayBuffer());
      ({ encoding, bom } = describeBytes(bytes));
    } else {
      bytes = loadedBytes || sourceBytes(text, encoding, bom);
    }
    const size = bytes.length;
    const sourceAt = engine._malloc(Math.max(size, 1));
    engine.HEAPU8.set(bytes, sourceAt);
    // A file read here goes to the page as well, for its editor, so that
    // the page need not read it too: two reads of a file at once each take
    // longer than one.
    if (file) self.postMessage({ loaded: generation, bytes: bytes.buffer }, [bytes.buffer]);
    const inputAt = cString(engine, inputName);
    const outputAt = cString(engine, outputName);
    const result = engine._zibrotan_translate(sourceAt, size, inputAt, outputAt, flags);
    engine._free(inputAt);
    engine._free(outputAt);
    const refusalSize = engine._zibrotan_refusal_size(result) >>> 0;
    if (refusalSize) {
      engine._free(sourceAt);
      const at = engine._zibrotan_refusal(result) >>> 0;
      const refusal = utf8.decode(engine.HEAPU8.slice(at, at + refusalSize));
      engine._zibrotan_release(result);
      self.postMessage({ generation, refusal });
      return;
    }
    const runText = (n) => textOf(engine, result, n);
    const output = runText(0).slice();
    const shape = engine._zibrotan_output_shape(result);
    const outputShape = { widest: Math.floor(shape / 4), c1: shape % 4 >= 2, crLfAlone: shape % 2 === 1 };
    // A file just chosen, or an output the page does not show the one sent
    // before of, is shown whole: the page makes its text from the output's
    // bytes, which it holds anyway (a text as large takes longer to send
    // than to make). Else only what changed is sent, found here.
    const whole = !!file || shownOutput !== sent.generation;
    let outputLines = null;
    let change = null;
    // An output shown whole goes to the page at once, so that the page
    // makes its text while the rest of the run is made ready here.
    if (whole) {
      self.postMessage({ outputOf: generation, output: output.buffer, outputShape, encoding }, [output.buffer]);
    } else {
      outputLines = editorLines(engine, result, encoding, outputShape.c1);
      const old = sent.lines ?? editorLines(engine, sent.result, sent.encoding, sent.c1);
      change = outputChange(old, outputLines);
    }
    // The source's widest line.
    const sourceWidest = engine._zibrotan_source_lines(sourceAt, size);
    engine._free(sourceAt);
    // Where each of the review's rows starts, found by the engine (before
    // the review is viewed in its memory, which finding them may move).
    const rowCount = engine._zibrotan_row_starts(result);
    const startsAt = engine._zibrotan_row_starts_at(result) >>> 0;
    const rowStarts = new Uint32Array(engine.HEAPU8.buffer, startsAt, rowCount + 1).slice();
    // Rows up to rowsAtOnce all go on the page with the translation; of
    // more, the first rowsFirst.
    // The run sent before is released here.
    const { review, rest } = reviewChange(engine, result, runText(3), runText(4), engine._zibrotan_rows_at(result), rowStarts,
                                          generation, shownReview, rowCount <= rowsAtOnce ? rowCount : rowsFirst);
    const reply = {
      generation,
      inputName,
      outputName,
      encoding,
      output: whole ? null : output.buffer,
      outputChange: change,
      console: utf8.decode(runText(1)),
      diagnostics: utf8.decode(runText(2)),
      review,
      lines: engine._zibrotan_lines(result),
      errors: engine._zibrotan_errors(result),
      widths: { source: sourceWidest, output: outputShape.widest },
      milliseconds: 0,
    };
    sent = { generation, lines: outputLines, result, encoding, c1: outputShape.c1 };
    reply.milliseconds = performance.now() - started;
    self.postMessage(reply, whole ? [review.rows, review.starts] : [reply.output, review.rows, review.starts]);
    if (rest) {
      const part = rest();
      self.postMessage({ rest: part }, [part.rows, part.starts]);
    }
    makeRoom(engine);
  } catch (error) {
    // The run sent before may be released already. An engine that aborted
    // (out of memory, say) runs no more: the next translation gets a new
    // one, and nothing of the old one's memory is compared with.
    sent = noneSent;
    if (error instanceof WebAssembly.RuntimeError || /Aborted/.test(String(error))) {
      lastReview = { generation: -1, result: 0, count: 0 };
      roomMade = false;
      enginePromise = startEngine();
    }
    self.postMessage({ generation, failure: String(error) });
  }
};
