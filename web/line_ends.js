// The source editor's line ends. The editor ends a line where the
// translator does, at a CR, a CR LF or an LF, so that its lines are the
// translator's, and holds each line break as one character. A line break is
// written back as the file's own line end (its first), unless the break is
// marked with another: each other line end of the file is, by a mark over
// its line break that goes with it through edits, goes away when the break
// is deleted, and comes back with it on an undo. A line break typed or
// pasted in is the file's own.
import { RangeSet, RangeValue, StateEffect, StateField } from "@codemirror/state";
import { invertedEffects } from "@codemirror/commands";

class LineEnd extends RangeValue {
  constructor(bytes) {
    super();
    this.bytes = bytes;
  }
  eq(other) {
    return this.bytes === other.bytes;
  }
}
// Text typed at either side of a break stays out of its mark; a mark whose
// break is deleted is dropped.
LineEnd.prototype.startSide = 1;
LineEnd.prototype.endSide = -1;
const values = { "\n": new LineEnd("\n"), "\r": new LineEnd("\r"), "\r\n": new LineEnd("\r\n") };
const marks = (others) => others.map(([at, bytes]) => values[bytes].range(at, at + 1));

// Marks line breaks (at their positions after the transaction's changes)
// as other line ends: [position, line end] each.
const markLineEnds = StateEffect.define({
  map: (others, mapping) => others.map(([at, bytes]) => [mapping.mapPos(at, 1), bytes]),
});

// The ranges a change deletes or replaces, as from, to, from, to..., in order.
function deletedRanges(changes) {
  const deleted = [];
  changes.iterChangedRanges((fromA, toA) => {
    if (toA > fromA) deleted.push(fromA, toA);
  });
  return deleted;
}
const covered = (deleted, from, to) => {
  for (let i = 0; i < deleted.length; i += 2) if (deleted[i] <= from && to <= deleted[i + 1]) return true;
  return false;
};

// The marks, each with the line end as bytes (value.bytes).
export const lineEndsField = StateField.define({
  create: () => RangeSet.empty,
  update(ends, tr) {
    // The marks of the breaks a change deletes go (mapped, a mark over a
    // break replaced would stay, over what replaced it).
    if (tr.docChanged && ends.size) {
      const deleted = deletedRanges(tr.changes);
      if (deleted.length) {
        ends = ends.update({
          filter: (from, to) => !covered(deleted, from, to),
          filterFrom: deleted[0],
          filterTo: deleted[deleted.length - 1],
        });
      }
    }
    ends = ends.map(tr.changes);
    for (const effect of tr.effects) {
      if (effect.is(markLineEnds)) ends = ends.update({ add: marks(effect.value), sort: true });
    }
    return ends;
  },
});

// The marks of the breaks a change deletes come back with its undo.
const undone = invertedEffects.of((tr) => {
  const ends = tr.startState.field(lineEndsField);
  if (!tr.docChanged || !ends.size) return [];
  const deleted = deletedRanges(tr.changes);
  const gone = [];
  for (let i = 0; i < deleted.length; i += 2) {
    ends.between(deleted[i], deleted[i + 1], (from, to, value) => {
      if (covered(deleted, from, to)) gone.push([from, value.bytes]);
    });
  }
  return gone.length ? [markLineEnds.of(gone)] : [];
});

// The source editor's extension, beside its history.
export const lineEnds = [lineEndsField, undone];

// The effects that mark others ([position, line end] each, as otherLineEnds
// gives them, in the text after the transaction's changes): a transaction
// that puts a whole new text in the editor marks its line ends so, and its
// undo brings back the marks of the text it replaced.
export const markedLineEnds = (others) => (others.length ? [markLineEnds.of(others)] : []);

// A new state with others marked, outside the undo history.
export function withLineEnds(state, others) {
  return others.length ? state.update({ effects: markedLineEnds(others) }).state : state;
}

// The source's text from from to to, each line end as in the file, whose
// own line end is lineEnd. An edit can put an LF line end right after a CR
// one (an empty line between them, or a line break typed there), which the
// translator would read as one CR LF: such an LF is written as CR LF, which
// joins neither the line end before it nor the one after.
export function sourceTextOf(state, lineEnd, from = 0, to = state.doc.length) {
  const ends = state.field(lineEndsField);
  if (!ends.size) return state.doc.sliceString(from, to, lineEnd);
  const doc = state.doc;
  const isBreak = (at) => at >= 0 && at < doc.length && doc.sliceString(at, at + 1) === "\n";
  const markAt = (at) => {
    let bytes = null;
    ends.between(at, at + 1, (start, end, value) => {
      if (start === at) bytes = value.bytes;
    });
    return bytes;
  };
  // The line end of the break at at (a break of the file's own line end
  // when unmarked), as written.
  const written = (at, bytes) => (bytes === "\n" && isBreak(at - 1) && (markAt(at - 1) ?? lineEnd) === "\r" ? "\r\n" : bytes);
  let text = "";
  let at = from;
  // An unmarked break at at, written as it must be.
  const unmarked = () => {
    if (lineEnd === "\n" && at < to && isBreak(at) && markAt(at) === null) {
      text += written(at, lineEnd);
      ++at;
    }
  };
  unmarked();
  for (const cursor = ends.iter(from); cursor.value && cursor.from < to; cursor.next()) {
    if (cursor.from < at) continue;
    text += doc.sliceString(at, cursor.from, lineEnd) + written(cursor.from, cursor.value.bytes);
    at = cursor.to;
    unmarked();
  }
  return text + doc.sliceString(at, to, lineEnd);
}
