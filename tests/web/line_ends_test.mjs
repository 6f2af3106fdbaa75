// The page's source editor and its line ends, under Node: the editor's
// lines are the translator's (a line ends at a CR, a CR LF or an LF), and
// the text written back holds each line end as the file had it, through
// random edits, their undo and their redo.
//
//   node line_ends_test.mjs     (needs npm ci in web/)
import assert from "node:assert/strict";
import test from "node:test";
import { EditorState, Text } from "../../web/node_modules/@codemirror/state/dist/index.js";
import { history, isolateHistory, redo, undo } from "../../web/node_modules/@codemirror/commands/dist/index.js";
import { firstLineEnd, otherLineEnds } from "../../web/encoding.js";
import { lineEnds, markedLineEnds, sourceTextOf, withLineEnds } from "../../web/line_ends.js";

// A source editor's state for text, as the page makes it.
function load(text) {
  const lineEnd = firstLineEnd(text);
  const others = otherLineEnds(text, lineEnd);
  const state = EditorState.create({ doc: others.length ? text : Text.of(text.split(lineEnd)), extensions: [lineEnds, history()] });
  return { state: withLineEnds(state, others), lineEnd };
}

test("the editor's lines are the translator's, and the text written back is the file's", () => {
  const cases = [
    // text, the lines
    ["; mixed\r\n\tNOP\n\tLAI\t5\r\tNOP\n\tDB\t1\r\n\tNOP\r\n", ["; mixed", "\tNOP", "\tLAI\t5", "\tNOP", "\tDB\t1", "\tNOP", ""]],
    ["a\n\rb", ["a", "", "b"]],            // LF then CR: two line ends
    ["a\r\r\nb\n", ["a", "", "b", ""]],    // CR then CR LF
    ["a\nb\r\nc", ["a", "b", "c"]],        // LF first: CR LF is the other
    ["\r\n\n\r", ["", "", "", ""]],
    ["no line end", ["no line end"]],
  ];
  for (const [text, lines] of cases) {
    const { state, lineEnd } = load(text);
    assert.deepEqual(state.doc.toJSON(), lines, JSON.stringify(text));
    assert.equal(sourceTextOf(state, lineEnd), text, JSON.stringify(text));
    // Any part of it too, as the page keeps it in parts.
    for (let from = 0; from <= state.doc.length; ++from) {
      assert.equal(sourceTextOf(state, lineEnd, 0, from) + sourceTextOf(state, lineEnd, from), text, `${JSON.stringify(text)} cut at ${from}`);
    }
  }
});

// The model the editor must agree with: the lines, and the line end after
// each but the last.
function model(text) {
  const ends = text.match(/\r\n?|\n/g) || [];
  return { lines: text.split(/\r\n?|\n/), ends };
}
// An LF right after a CR (an empty line between) is written as CR LF, so
// that the two stay two line ends.
const written = ({ lines, ends }) =>
  lines.map((line, i) => line + (ends[i] === "\n" && line === "" && ends[i - 1] === "\r" ? "\r\n" : ends[i] ?? "")).join("");
// An edit from from to to (the editor's positions: a line break counts one),
// with insert's line breaks the file's own line end.
function edit({ lines, ends }, from, to, insert, lineEnd) {
  const place = (at) => {
    let line = 0;
    while (at > lines[line].length) at -= lines[line++].length + 1;
    return [line, at];
  };
  const [lineA, columnA] = place(from);
  const [lineB, columnB] = place(to);
  const inserted = insert.split(/\r\n?|\n/);
  const middle = inserted.map((piece, i) => (i === 0 ? lines[lineA].slice(0, columnA) : "") + piece +
                                            (i === inserted.length - 1 ? lines[lineB].slice(columnB) : ""));
  return {
    lines: [...lines.slice(0, lineA), ...middle, ...lines.slice(lineB + 1)],
    ends: [...ends.slice(0, lineA), ...inserted.slice(1).map(() => lineEnd), ...ends.slice(lineB)],
  };
}

test("line ends go with their line breaks through edits, and come back with an undo", () => {
  // A small random generator, the same sequence every run.
  let seed = 20261218;
  const random = (n) => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return (seed >>> 8) % n;
  };
  const pieces = ["a", "NOP", "\t", "\r\n", "\n", "\r", "\u00e9", "\x1a"];
  const inserts = ["", "x", "\n", "\r\n", "y\nz", "\r"];
  for (let round = 0; round < 2000; ++round) {
    let text = "";
    for (let n = 1 + random(12); n > 0; --n) text += pieces[random(pieces.length)];
    let { state, lineEnd } = load(text);
    let expected = model(text);
    const texts = [text];
    for (let steps = 1 + random(6); steps > 0; --steps) {
      const from = random(state.doc.length + 1);
      const to = from + random(Math.min(3, state.doc.length - from) + 1);
      const insert = inserts[random(inserts.length)] || (from === to ? "x" : "");
      state = state.update({ changes: { from, to, insert }, annotations: isolateHistory.of("full") }).state;
      expected = edit(expected, from, to, insert, lineEnd);
      const after = sourceTextOf(state, lineEnd);
      const what = `round ${round}: ${JSON.stringify(texts[texts.length - 1])}, ${from} to ${to} replaced by ${JSON.stringify(insert)}`;
      assert.equal(after, written(expected), what);
      // The translator's lines of the text written are the editor's.
      assert.deepEqual(after.split(/\r\n?|\n/), state.doc.toJSON(), what);
      for (let cut = 0; cut <= state.doc.length; cut += 1 + random(4)) {
        assert.equal(sourceTextOf(state, lineEnd, 0, cut) + sourceTextOf(state, lineEnd, cut), after, `${what}, cut at ${cut}`);
      }
      texts.push(after);
    }
    for (let i = texts.length - 2; i >= 0; --i) {
      undo({ state, dispatch: (tr) => (state = tr.state) });
      assert.equal(sourceTextOf(state, lineEnd), texts[i], `round ${round}: undo to step ${i}`);
    }
    for (let i = 1; i < texts.length; ++i) {
      redo({ state, dispatch: (tr) => (state = tr.state) });
      assert.equal(sourceTextOf(state, lineEnd), texts[i], `round ${round}: redo to step ${i}`);
    }
  }
});

test("a whole new text put in the editor is undone to the old one, line ends and all", () => {
  const old = "; old\r\n\tNOP\n\tNOP\r";
  const text = "; new\n\tLAI\t5\r\n\r\tNOP";
  let { state, lineEnd: oldEnd } = load(old);
  const newEnd = firstLineEnd(text);
  const others = otherLineEnds(text, newEnd);
  state = state.update({ changes: { from: 0, to: state.doc.length, insert: text }, effects: markedLineEnds(others) }).state;
  assert.equal(sourceTextOf(state, newEnd), text);
  undo({ state, dispatch: (tr) => (state = tr.state) });
  assert.equal(sourceTextOf(state, oldEnd), old);
  redo({ state, dispatch: (tr) => (state = tr.state) });
  assert.equal(sourceTextOf(state, newEnd), text);
});
