// The page: the source in an editor, kept as the bytes it was read as; the
// worker translates it; the output, the diagnostics and the review show what
// the run wrote. Everything from the source reaches the page as text, or
// inside the review, whose every source byte the page writer has escaped.
import { Annotation, EditorState, StateEffect, StateField, Text } from "@codemirror/state";
import {
  EditorView, Decoration, keymap, lineNumbers, highlightSpecialChars, highlightActiveLine,
  highlightActiveLineGutter, drawSelection,
} from "@codemirror/view";
import { history, historyKeymap, defaultKeymap, insertTab, indentLess, invertedEffects, isolateHistory } from "@codemirror/commands";
import { search, searchKeymap, highlightSelectionMatches } from "@codemirror/search";
import { lintGutter, lintKeymap, setDiagnostics } from "@codemirror/lint";
import { latin1Text, otherLineEnds, readBytes } from "./encoding.js";
import { lineEnds, lineEndsField, markedLineEnds, sourceTextOf, withLineEnds } from "./line_ends.js";

const $ = (id) => document.getElementById(id);
const fileInput = $("file");
const noDataSize = $("nodatasize");
const warnings = $("warnings");
const diagnosticsList = $("diagnostics");
const diagnosticsNone = $("diagnostics-none");
const diagnosticsAll = $("diagnostics-all");
const consoleBox = $("console");
const downloadButton = $("download");
const downloadName = $("download-name");
const copyButton = $("copy");
const status = $("status");
const reviewBox = $("review");
const sourceNote = $("source-note");
const encodingNote = $("encoding");
const sourceName = $("source-name");

const kDebounceMs = 150;
const kDiagnosticsShown = 200;   // listed at first; "Show all" lists the rest
const kDiagnosticsAtOnce = 40;   // of those, listed with the translation (the list shows some nine)
const kRowsAtOnce = 20100;       // review rows put on the page with the translation (a source of
                                 // 20,000 lines, and the rows of the output's head and tail); of more,
const kRowsFirst = 1000;         // only the first ones, the rest a part at a time
const kRowsPerPart = 100;        // rows laid out together
const kKeptChars = 2000000;      // the largest source kept across a reload
const kStoreKey = "zibrotan.page";
// The largest source the page takes. A run holds the source, its output and
// the review's rows in the engine's memory, beside the run before, which is
// kept to find what an edit changed; the engine's memory ends at 2 GB. Two
// runs in a row of a source whose every byte the review shows in hex take
// some 20 bytes a source byte (40 MB: 1.5 GB; 60 MB no longer fit), of the
// example's lines some 10. A larger file is refused before anything
// changes: the command translates it.
const kLargestSource = 40 * 1000 * 1000;

// ---- Bytes and text: see encoding.js. ----
const utf8Lenient = new TextDecoder("utf-8");

// ---- The editors. ----
// Characters that would hide or reorder what stands around them are shown
// as marks: the editor's own set of controls and more of the invisible and
// direction-changing ones.
const invisibles = highlightSpecialChars({
  addSpecialChars: /[\u00a0\u200b-\u200f\u202a-\u202e\u2060-\u2064\u2066-\u2069]/,
});

// Lines marked in an editor from elsewhere (the review row under the
// pointer or the focus): from and to are line numbers, 0 for none.
const linkLines = StateEffect.define();
const linkedField = StateField.define({
  create: () => Decoration.none,
  update(value, tr) {
    value = value.map(tr.changes);
    for (const effect of tr.effects) {
      if (!effect.is(linkLines)) continue;
      const { from, to } = effect.value;
      const marks = [];
      const doc = tr.state.doc;
      for (let n = from; n >= 1 && n <= to && n <= doc.lines; ++n) {
        marks.push(Decoration.line({ class: "cm-linked" }).range(doc.line(n).from));
      }
      value = Decoration.set(marks);
    }
    return value;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// The editor adds its styles as a <style> element at run time; the page's
// policy admits that one by this nonce, made anew for each build.
const kStyleNonce = "{{STYLE_NONCE}}";

// What the page keeps beside the editor's text to make the file's bytes
// again: its name, encoding, byte-order mark and line end. It is part of the
// editor's state, so that an undo of a new source (a file, the example)
// brings the one before back whole, text and bytes: the change of source is
// one step of the history, and undoing it sets the earlier name, encoding
// and line end again (the line ends' marks come back with the text).
const setSourceFile = StateEffect.define();
const noFile = { name: "source.asm", encoding: "utf-8", bom: false, lineEnd: "\n" };
const sourceFile = StateField.define({
  create: () => noFile,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setSourceFile)) value = effect.value;
    return value;
  },
});
const newSourceLoaded = Annotation.define();
const sourceFileUndone = invertedEffects.of((tr) => {
  if (!tr.effects.some((effect) => effect.is(setSourceFile))) return [];
  return [setSourceFile.of(tr.startState.field(sourceFile))];
});
// The source file a transaction leaves.
function fileAfter(tr) {
  let file = tr.startState.field(sourceFile);
  for (const effect of tr.effects) if (effect.is(setSourceFile)) file = effect.value;
  return file;
}
// The source editor stands in the page's "source" (a click anywhere in it
// puts the caret there); the output editor's text part is the page's
// "output", which holds the output's text and nothing else.
const common = (label, id) => [
  lineNumbers(),
  highlightActiveLineGutter(),
  highlightActiveLine(),
  drawSelection(),
  invisibles,
  search({ top: true }),
  highlightSelectionMatches(),
  linkedField,
  EditorState.tabSize.of(8),
  // Focusable by the keyboard, as a region that scrolls must be.
  EditorView.contentAttributes.of({ id, "aria-label": label, tabindex: "0" }),
  EditorView.cspNonce.of(kStyleNonce),
];

// The source's text from from to to, each line end as in the file.
const sourceText = (state, from, to) => sourceTextOf(state, state.field(sourceFile).lineEnd, from, to);

// A source edited one character a byte takes no character above U+00FF:
// such an edit is refused, with a word why.
const latin1Only = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || tr.annotation(newSourceLoaded) || fileAfter(tr).encoding !== "latin1") return tr;
  let wide = false;
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
    if (!wide && /[^\u0000-\u00ff]/.test(inserted.toString())) wide = true;
  });
  if (!wide) return tr;
  setTimeout(() => note("This file is edited one character a byte (it is not UTF-8): a character above U+00FF cannot be written into it."));
  return [];
});

// The editor's text of a source's text: split here on the file's line end
// when that is its only one, several times faster than the editor's own
// split on any line end; with others, split by the editor, and the others
// marked (otherLineEnds) so that each is written back as it was.
const docOf = (text, lineEnd, others) => (others.length ? Text.of(text.split(/\r\n?|\n/)) : Text.of(text.split(lineEnd)));

// place: the caret ({ anchor, head }) to put back, kept across a reload.
function sourceState(text, file, place) {
  const others = otherLineEnds(text, file.lineEnd);
  const doc = docOf(text, file.lineEnd, others);
  const at = (n) => Math.min(Math.max(0, Number(n) || 0), doc.length);
  const state = EditorState.create({
    doc,
    selection: place ? { anchor: at(place.anchor), head: at(place.head) } : undefined,
    extensions: [
      common("NEC source", "source-text"),
      lineEnds,
      sourceFile.init(() => file),
      history(),
      sourceFileUndone,
      lintGutter(),
      latin1Only,
      keymap.of([
        { key: "Tab", run: insertTab, shift: indentLess },
        ...searchKeymap, ...historyKeymap, ...lintKeymap, ...defaultKeymap,
      ]),
      EditorView.updateListener.of(sourceUpdated),
      // A file dropped here is opened as the file input opens it (by the
      // page's own handler), not read as text and inserted where it falls.
      EditorView.domEventHandlers({ drop: (event) => !!(event.dataTransfer && event.dataTransfer.files.length) }),
    ],
  });
  return withLineEnds(state, others);
}

const sourceView = new EditorView({ parent: $("source"), state: sourceState("", noFile) });
const outputState = (doc) => EditorState.create({
  doc,
  extensions: [
    common("CALM output", "output"),
    EditorState.readOnly.of(true),
    EditorView.contentAttributes.of({ "aria-readonly": "true" }),
    keymap.of([...searchKeymap, ...defaultKeymap]),
  ],
});
const outputView = new EditorView({ parent: $("output-editor"), state: outputState("") });

// A click anywhere in the source's box puts the caret in the editor.
$("source").addEventListener("mousedown", (event) => {
  if (event.target === $("source")) {
    event.preventDefault();
    sourceView.focus();
  }
});

// ---- The source and its bytes. ----
// name, encoding, bom, the line end; the text is the editor's.
let source = sourceView.state.field(sourceFile);
let generation = 0;   // counts the source's changes and the options'
let loadedText = "";  // the text as loaded, until the first edit: no need to ask the editor for it
let loadedBytes = null;  // the file's bytes as read, until the first edit: no need to encode the text
let newSource = -1;      // the generation of the latest new source

// The command's rule: ".cal" in place of the extension (a ".cal" source
// keeps its name whole), ".CAL" when the name holds an upper-case letter.
function outputNameFor(name) {
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 && name.slice(dot).toLowerCase() !== ".cal" ? name.slice(0, dot) : name;
  return stem + (/[A-Z]/.test(name) ? ".CAL" : ".cal");
}

function note(text) {
  sourceNote.textContent = text;
  sourceNote.hidden = !text;
}

const lineEndNames = { "\n": "LF", "\r\n": "CR LF", "\r": "CR" };
function describeEncoding() {
  let ends = lineEndNames[source.lineEnd];
  // Other line ends in it: named, at most two kinds.
  const others = new Set();
  for (const cursor = sourceView.state.field(lineEndsField).iter(); cursor.value && others.size < 2; cursor.next()) {
    others.add(lineEndNames[cursor.value.bytes]);
  }
  if (others.size) ends += `, some in ${[...others].join(" and ")} (each kept as it is)`;
  encodingNote.textContent = source.encoding === "latin1"
    ? `Not UTF-8: edited one character a byte (Latin-1) and saved back byte for byte; lines end in ${ends}.`
    : `UTF-8${source.bom ? ", with its byte-order mark (kept)" : ""}; lines end in ${ends}.`;
  sourceName.textContent = source.name;
}

// A new source in the editor: a file or the example, as one step of the
// editor's history, which Ctrl+Z takes back (text, name, encoding and all);
// or the work kept from before a reload (kept, with its caret and the line
// at the top of the view), which starts a history of its own. Its translation is
// asked for first, so that the worker translates while the editor's state
// is made; a file's was asked for before the page read it (requested is
// that generation).
// A file's state goes into the editor with its translation, so that the
// browser lays the page out once for both, unless the translation takes
// longer than kSourceWaitsMs or the user reaches for the editor first.
const kSourceWaitsMs = 250;
let pendingSource = null;  // puts a file's state in the editor
let pendingTimer = 0;
function loadSource(name, bytesOrText, requested = -1, withTranslation = false, kept = null) {
  const read = bytesOrText.text !== undefined ? bytesOrText : readBytes(bytesOrText);
  source = { name, encoding: read.encoding, bom: read.bom, lineEnd: read.lineEnd };
  const file = source;
  loadedText = read.text;
  loadedBytes = bytesOrText.text !== undefined ? null : bytesOrText;
  if (requested === generation) keepLater();
  else changed(true);
  newSource = generation;
  clearTimeout(pendingTimer);
  pendingSource = () => {
    if (kept) {
      sourceView.setState(sourceState(read.text, file, kept));
      const top = Math.min(Math.max(0, Number(kept.top) || 0), sourceView.state.doc.length);
      sourceView.dispatch({ effects: EditorView.scrollIntoView(top, { y: "start" }) });
    } else {
      // One step of the history: its undo brings back the source before,
      // text, line ends and file.
      const old = sourceView.state;
      const others = otherLineEnds(read.text, read.lineEnd);
      sourceView.dispatch({
        changes: { from: 0, to: old.doc.length, insert: docOf(read.text, read.lineEnd, others) },
        selection: { anchor: 0 },
        effects: [
          setSourceFile.of(file),
          ...markedLineEnds(others),
          EditorView.scrollIntoView(0, { y: "start" }),
          ...setDiagnostics(old, []).effects,
        ],
        annotations: [newSourceLoaded.of(true), isolateHistory.of("full")],
      });
    }
    describeEncoding();
    note(read.wide ? `${name} starts with a ${read.wide} byte-order mark: it is shown one character a byte, as the translator reads it. Save it as UTF-8 or in a single-byte encoding to translate it.`
      : read.binary ? `${name} looks like a binary file (${read.binary}), not a source: it is shown and translated as text all the same.`
      : "");
  };
  if (withTranslation) pendingTimer = setTimeout(showSource, kSourceWaitsMs);
  else showSource();
}
function showSource() {
  clearTimeout(pendingTimer);
  const put = pendingSource;
  pendingSource = null;
  if (put) put();
}
for (const type of ["keydown", "beforeinput", "paste", "cut", "mousedown", "focusin"]) {
  sourceView.dom.addEventListener(type, showSource, true);
}

function sourceUpdated(update) {
  const loaded = update.transactions.some((tr) => tr.annotation(newSourceLoaded));
  const file = update.state.field(sourceFile);
  // (While a new source waits to be put in, the editor holds the one before.)
  if (!loaded && file !== source && !pendingSource) {
    // A new source undone or redone: the file it was comes back whole.
    source = file;
    loadedText = null;
    loadedBytes = null;
    describeEncoding();
    note("");
    changed(true);
  } else if (!loaded && update.docChanged) {
    loadedText = null;
    loadedBytes = null;
    changed(false);
  } else if (update.selectionSet) {
    keepLater();
  }
  if (update.selectionSet || update.docChanged) {
    const line = update.state.doc.lineAt(update.state.selection.main.head).number;
    markRow(line, false);
  }
}

let debounce = 0;
function changed(now) {
  ++generation;
  // Download and Copy, clicked now, wait for this translation.
  offerDownload(true);
  const name = outputNameFor(source.name);
  if (downloadName.textContent !== name) downloadName.textContent = name;
  clearTimeout(debounce);
  if (now) translate();
  else debounce = setTimeout(translate, kDebounceMs);
  keepLater();
}

// A file larger than the page takes, in the user's words.
const megabytes = (size) => `${(size / 1e6).toLocaleString("en", { maximumFractionDigits: size < 1e7 ? 1 : 0 })} MB`;
function refuseLarge(file) {
  note(`${file.name} is too large for the page (${megabytes(file.size)}; it takes up to ${megabytes(kLargestSource)}): ` +
       "the command translates it. Nothing here has changed.");
}

async function openFile(file) {
  if (!file) return;
  if (file.size > kLargestSource) {
    refuseLarge(file);
    return;
  }
  // Until the file is read and translated, nothing stale is offered:
  // Download and Copy wait for its translation.
  offerDownload(true);
  downloadName.textContent = outputNameFor(file.name || "source.asm");
  setStatus(`Reading ${file.name}…`);
  // The worker reads the file, hands its bytes to the page for the editor
  // and translates it meanwhile. A worker busy with an earlier translation
  // gets the file later: the page then reads it itself. A translation come
  // before the editor holds its source waits for it.
  const name = file.name || "source.asm";
  const opened = ++opening;
  ++generation;
  const requested = generation;
  loading = requested;
  const workerReads = !busy;
  request({ file, inputName: name, outputName: outputNameFor(name) });
  let bytes;
  try {
    if (workerReads) bytes = await new Promise((resolve) => readers.set(requested, resolve));
    if (!bytes) bytes = new Uint8Array(await file.arrayBuffer());
  } finally {
    if (loading === requested) loading = -1;
  }
  // A file chosen after this one, and read sooner, stays.
  if (opened !== opening) return;
  if (fileInput.files[0] !== file) fileInput.value = "";
  loadSource(name, bytes, requested, true);
  if (held && held.generation === generation) {
    show(held);
    if (held.rest) addRows(held.rest);
  }
  held = null;
}
// The file input shows the name of the file it opened; it is emptied as it
// is clicked, so that the same file chosen again is read again, and when
// another source takes the file's place.
fileInput.addEventListener("click", () => {
  fileInput.value = "";
});
fileInput.addEventListener("change", () => openFile(fileInput.files[0]));
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("drop");
});
document.addEventListener("dragleave", () => document.body.classList.remove("drop"));
document.addEventListener("drop", (event) => {
  document.body.classList.remove("drop");
  if (!event.dataTransfer.files.length) return;
  event.preventDefault();
  openFile(event.dataTransfer.files[0]);
});
$("example").addEventListener("click", () => {
  fileInput.value = "";
  const bytes = Uint8Array.from(atob($("example-source").textContent.trim()), (c) => c.charCodeAt(0));
  loadSource("thermostat.asm", bytes);
  sourceView.focus();
});
noDataSize.addEventListener("change", () => changed(true));
warnings.addEventListener("change", () => changed(true));

// ---- Kept across a reload: the source while it is small enough, the
// options, the caret and the line at the top of the source's view. ----
// Each tab keeps its own work in its session storage, which the browser
// keeps for that tab alone, across a reload. As a tab goes away (closed, or
// reloaded: the page cannot tell which) its work is put in the local storage
// as well, under the time it went away. A new tab opens the newest of those
// and takes it out; a tab back from a reload takes out the one it put there
// itself, so that the tab closed last stays the newest. A few are kept.
// The text is written in parts of kKeptPart characters, one part a task, so
// that keeping a large source never holds the page up for long; the parts
// go to the one of two sets of keys that the stored record does not name,
// and the record names them only once all are written, so that a page that
// goes away meanwhile finds the work kept before.
const kKeptPart = 65536;
const kTabKey = `${kStoreKey}.tab`;           // the session storage's name of its tab
const kClosedPrefix = `${kStoreKey}.closed.`;  // + the time it went away + "." + the tab's name
const kClosedKept = 3;
const partKey = (set, i) => `${kStoreKey}.${set}.${i}`;
const storage = (name) => {
  try {
    return window[name];
  } catch {
    return null;  // none in this browser: nothing is kept
  }
};
const tabStore = storage("sessionStorage");
const closedStore = storage("localStorage");
const newTabName = () => Date.now().toString(36) + Math.random().toString(36).slice(2, 10);
let previousTab = null;
const tabName = newTabName();
try {
  previousTab = tabStore.getItem(kTabKey);
  tabStore.setItem(kTabKey, tabName);
} catch {
  // Nothing is kept.
}
const isFull = (error) => !!error && (error.name === "QuotaExceededError" || error.code === 22);

let keepTimer = 0;
let keeping = null;  // the write under way: { doc, record, set, next, timer }
let keptDoc = null;  // the text the stored record names
function keepLater() {
  clearTimeout(keepTimer);
  keepTimer = setTimeout(keep, 400);
}
// Work typed just before the page goes away is kept too, at once, and put
// where a new tab finds it.
window.addEventListener("pagehide", () => {
  if (keepTimer || keeping) {
    clearTimeout(keepTimer);
    keep(true);
  }
  keepClosed();
});
// The source's view scrolled: where it stands is kept too.
sourceView.scrollDOM.addEventListener("scroll", keepLater, { passive: true });
// Back from the browser's cache: this tab is open again.
window.addEventListener("pageshow", (event) => {
  if (event.persisted) removeClosed(tabName);
});

// The options, the source's file, its caret and the first line in view.
function currentRecord() {
  const { anchor, head } = sourceView.state.selection.main;
  let top = 0;
  if (sourceView.scrollDOM.scrollTop > 0) {
    top = sourceView.lineBlockAtHeight(sourceView.scrollDOM.scrollTop - sourceView.documentPadding.top).from;
  }
  return { ...source, noDataSize: noDataSize.checked, warnings: warnings.checked, anchor, head, top };
}

function storedRecord() {
  try {
    return JSON.parse(tabStore.getItem(kStoreKey));
  } catch {
    return null;
  }
}
function removeParts(set, count, store = tabStore) {
  for (let i = 0; i < count; ++i) store.removeItem(partKey(set, i));
}
let storageNote = "";  // the word on keeping shown, if any
function keepingNote(text) {
  storageNote = text;
  note(text);
}
function keptWell() {
  if (storageNote && sourceNote.textContent === storageNote) note("");
  storageNote = "";
}
function tooLarge() {
  keepingNote(`This source is too large to keep across a reload (more than ${kKeptChars.toLocaleString("en")} characters): download your work before you leave.`);
}
function storageFull() {
  keepingNote("The browser's storage is full: this work is not kept across a reload. It stays in this tab until you leave " +
              "it: download the translation, and copy the source (Ctrl+A, Ctrl+C), to keep them.");
}

// Stores the options, and the text when it changed: in parts while the page
// is idle, or all at once (now).
function keep(now = false) {
  keepTimer = 0;
  showSource();
  if (keeping) clearTimeout(keeping.timer);
  const doc = sourceView.state.doc;
  const record = currentRecord();
  const stored = storedRecord();
  const old = stored && stored.parts > 0 ? { set: stored.set, parts: stored.parts } : null;
  try {
    if (doc === keptDoc && old) {
      tabStore.setItem(kStoreKey, JSON.stringify({ ...record, ...old }));
      keeping = null;
      return;
    }
    if (doc.length > kKeptChars) {
      tabStore.setItem(kStoreKey, JSON.stringify({ ...record, parts: 0 }));
      if (old) removeParts(old.set, old.parts);
      keptDoc = null;
      keeping = null;
      tooLarge();
      return;
    }
  } catch (error) {
    keeping = null;
    if (isFull(error)) storageFull();
    return;  // else no storage in this browser: nothing is kept
  }
  // Parts a write given up for this one left beyond its own are removed at its end.
  const leftover = keeping ? Math.max(keeping.next, keeping.leftover) : 0;
  keeping = {
    doc, record, old, set: old && old.set === "a" ? "b" : "a", next: 0, leftover, timer: 0,
    state: sourceView.state,
  };
  writeParts(now);
}

function writeParts(all) {
  const k = keeping;
  const parts = Math.max(1, Math.ceil(k.doc.length / kKeptPart));
  try {
    do {
      const from = k.next * kKeptPart;
      const text = sourceText(k.state, from, Math.min(k.doc.length, from + kKeptPart));
      try {
        tabStore.setItem(partKey(k.set, k.next), text);
      } catch (error) {
        // Room for one copy only: the one kept before goes first.
        if (!k.old) throw error;
        tabStore.setItem(kStoreKey, JSON.stringify({ ...k.record, parts: 0 }));
        removeParts(k.old.set, k.old.parts);
        k.old = null;
        tabStore.setItem(partKey(k.set, k.next), text);
      }
      ++k.next;
    } while (all && k.next < parts);
    if (k.next < parts) {
      k.timer = setTimeout(() => writeParts(false), 0);
      return;
    }
    tabStore.setItem(kStoreKey, JSON.stringify({ ...k.record, set: k.set, parts }));
    if (k.old) removeParts(k.old.set, k.old.parts);
    for (let i = parts; i < k.leftover; ++i) tabStore.removeItem(partKey(k.set, i));
    keptDoc = k.doc;
    keptWell();
  } catch (error) {
    try {
      removeParts(k.set, Math.max(k.next, k.leftover));
      tabStore.setItem(kStoreKey, JSON.stringify({ ...k.record, parts: 0 }));
    } catch {
      // Nothing more can be written: nothing is kept.
    }
    keptDoc = null;
    if (isFull(error)) storageFull();
  }
  keeping = null;
}

// The work kept in a storage the way a tab keeps its own: { record, text }.
function keptWork(store) {
  let record;
  try {
    record = JSON.parse(store.getItem(kStoreKey));
  } catch {
    return null;
  }
  if (!record) return null;
  // A record of before the text was kept in parts holds the text itself.
  let text = record.text;
  if (typeof text !== "string" && record.parts > 0) {
    text = "";
    for (let i = 0; i < record.parts && text !== null; ++i) {
      const part = store.getItem(partKey(record.set, i));
      text = part === null ? null : text + part;
    }
  }
  return { record, text };
}

// The work of the tabs gone away, newest first.
function closedKeys() {
  const keys = [];
  for (let i = 0; i < closedStore.length; ++i) {
    const key = closedStore.key(i);
    if (key && key.startsWith(kClosedPrefix)) keys.push(key);
  }
  const time = (key) => Number(key.slice(kClosedPrefix.length).split(".")[0]) || 0;
  return keys.sort((a, b) => time(b) - time(a));
}
function removeClosed(tab) {
  if (!tab) return;
  try {
    for (const key of closedKeys()) if (key.endsWith("." + tab)) closedStore.removeItem(key);
  } catch {
    // No storage: nothing was put there.
  }
}
// This tab's work, where a new tab finds it: the oldest make room for it.
function keepClosed() {
  showSource();
  const doc = sourceView.state.doc;
  if (doc.length > kKeptChars) return;
  try {
    removeClosed(tabName);
    const entry = JSON.stringify({ ...currentRecord(), text: sourceText(sourceView.state) });
    const key = `${kClosedPrefix}${Date.now()}.${tabName}`;
    const others = closedKeys();
    for (;;) {
      try {
        closedStore.setItem(key, entry);
        break;
      } catch (error) {
        if (!isFull(error) || !others.length) throw error;
        closedStore.removeItem(others.pop());
      }
    }
    for (const old of closedKeys().slice(kClosedKept)) closedStore.removeItem(old);
  } catch {
    // No room: this tab's work stays in its own storage, for its reload.
  }
}

// The tab's own work after a reload; in a new tab, the work of the tab
// closed last (or of a page from before tabs kept their own).
function restore() {
  let kept = tabStore ? keptWork(tabStore) : null;
  const own = !!kept;
  try {
    removeClosed(previousTab);
    if (!kept) {
      const [newest] = closedKeys();
      if (newest) {
        const record = JSON.parse(closedStore.getItem(newest));
        closedStore.removeItem(newest);
        kept = { record, text: record.text };
      }
    }
    if (!kept && (kept = keptWork(closedStore))) {
      if (kept.record.parts > 0) removeParts(kept.record.set, kept.record.parts, closedStore);
      closedStore.removeItem(kStoreKey);
    }
  } catch {
    // No storage in this browser: nothing was kept.
  }
  if (!kept || typeof kept.text !== "string") return false;
  const { record, text } = kept;
  noDataSize.checked = !!record.noDataSize;
  warnings.checked = record.warnings !== false;
  loadSource(String(record.name || "source.asm"), {
    text,
    encoding: record.encoding === "latin1" ? "latin1" : "utf-8",
    bom: !!record.bom,
    lineEnd: ["\n", "\r\n", "\r"].includes(record.lineEnd) ? record.lineEnd : "\n",
  }, -1, false, { anchor: record.anchor, head: record.head, top: record.top });
  // Work taken from elsewhere goes into this tab's storage at once.
  keptDoc = own ? sourceView.state.doc : null;
  return true;
}

// ---- The worker: one translation at a time; only the latest waits. ----
const worker = new Worker(URL.createObjectURL(new Blob([$("engine").textContent], { type: "text/javascript" })));
let busy = false;
let waiting = null;
let opening = 0;    // counts the files chosen
let loading = -1;   // the generation of a file being read
let held = null;    // its translation, come before the page had read it
const readers = new Map();  // per generation, who waits for the bytes of a file the worker reads

function setStatus(text, bad) {
  status.textContent = text;
  status.classList.toggle("bad", !!bad);
}

function translate() {
  // The text with the file's own line ends; the worker makes it bytes.
  request({
    text: loadedBytes ? "" : loadedText !== null ? loadedText : sourceText(sourceView.state),
    loadedBytes,
    inputName: source.name,
    outputName: outputNameFor(source.name),
    encoding: source.encoding,
    bom: source.bom,
    lineEnd: source.lineEnd,
  });
}

// The source as a file not yet read, its bytes or its text.
function request(what) {
  clearTimeout(debounce);
  const message = {
    ...what,
    generation,
    shownOutput: outputGeneration,
    shownReview: reviewGeneration,
    flags: (noDataSize.checked ? 1 : 0) | (warnings.checked ? 0 : 2),
    rowsAtOnce: kRowsAtOnce,
    rowsFirst: kRowsFirst,
  };
  document.body.dataset.state = "busy";
  if (busy) {
    waiting = message;
    return;
  }
  send(message);
}

function send(request) {
  busy = true;
  setStatus("Translating…");
  worker.postMessage(request);
}

worker.onmessage = (event) => {
  const reply = event.data;
  // A file the worker read, for the editor; or it could not.
  const reader = readers.get(reply.loaded ?? (reply.failure ? reply.generation : undefined));
  if (reader) {
    readers.delete(reply.loaded ?? reply.generation);
    reader(reply.bytes ? new Uint8Array(reply.bytes) : null);
  }
  if (reply.loaded !== undefined) return;
  // An output shown whole, ahead of the rest of its run.
  if (reply.outputOf !== undefined) {
    earlyOutput = reply.outputOf === generation
      ? { generation: reply.outputOf, bytes: new Uint8Array(reply.output), doc: wholeOutput(reply) }
      : null;
    return;
  }
  // The review's later rows, right after the translation they belong to.
  if (reply.rest) {
    if (held && held.generation === reply.rest.generation) held.rest = reply.rest;
    else addRows(reply.rest);
    return;
  }
  busy = false;
  if (waiting) {
    const next = waiting;
    waiting = null;
    send(next);
    return;
  }
  if (reply.failure) {
    failed(reply.failure);
    return;
  }
  // A translation of a source that has changed since waits for the next;
  // one of a file the page is still reading waits for the editor.
  if (reply.generation !== generation) return;
  if (loading === generation) held = reply;
  else show(reply);
};
worker.onerror = (event) => {
  busy = false;
  offerDownload(false);
  for (const reader of readers.values()) reader(null);
  readers.clear();
  setStatus("The translator could not start: " + (event.message || "unknown error"), true);
  document.body.dataset.state = "failed";
};

// ---- What the run wrote. ----
// What can wait until a translation is on the page (the diagnostics beyond
// those listed at first, the review's later rows) waits for it, and then for
// the page to be idle, so that the page is drawn first.
let shownYet = true;  // false from a translation's first step to its last
let afterShown = [];
const whenIdle = window.requestIdleCallback ? (job) => requestIdleCallback(job, { timeout: 100 }) : (job) => setTimeout(job, 0);
function whenShown(job) {
  if (shownYet) job();
  else afterShown.push(job);
}

let output = { bytes: new Uint8Array(0), name: "source.cal", encoding: "utf-8", generation: -1 };

// Offered while there is a translation or one is coming; not after a
// refusal or a failure, which also drop a download or copy waiting.
function offerDownload(ready) {
  downloadButton.disabled = !ready;
  copyButton.disabled = !ready;
  if (!ready) pendingAction = null;
}

// The output editor takes only what changed, so that its scroll and
// selection stay where they were; the worker finds what that is.
let outputGeneration = -1;
// Text whose lines end in one known line end is split here on it, several
// times faster than the editor's own split on any line end. A change's
// lines end in LF alone, unless a CR stands in them.
const outputText = (lines) => (lines.includes("\r") ? lines : Text.of(lines.split("\n")));
// An output shown whole comes ahead of the rest of its run, as its bytes,
// and its text is made from them while the worker makes the rest ready.
let earlyOutput = null;  // { generation, bytes, doc }
function wholeOutput(reply) {
  const bytes = new Uint8Array(reply.output);
  const shape = reply.outputShape;
  const text = reply.encoding === "latin1" ? latin1Text(bytes, !shape.c1) : utf8Lenient.decode(bytes);
  return shape.crLfAlone ? Text.of(text.split("\r\n")) : text;
}
// A new output, or a change of many lines, makes the editor a new state:
// the editor carries the lines it draws through a change, and out of the
// window's view it would then draw every line the change spans (of a large
// output, for seconds). A new output is shown from its start; a changed one
// where it was.
const kCharsChangedInPlace = 20000;
function newOutputState(doc, scrollTop) {
  outputView.setState(outputState(doc));
  // In the editor's own measuring step: set here, it would have the
  // browser lay the page out at once, and again once the rest is shown.
  outputView.requestMeasure({ read() {}, write(m, view) { view.scrollDOM.scrollTop = scrollTop; } });
}
function setOutput(reply) {
  const change = reply.outputChange;
  if (!change) {
    newOutputState(earlyOutput.doc, 0);
  } else if (change.to - change.from > kCharsChangedInPlace || change.insert.length > kCharsChangedInPlace) {
    const insert = outputText(change.insert);
    const lines = typeof insert === "string" ? outputView.state.toText(insert) : insert;
    newOutputState(outputView.state.doc.replace(change.from, change.to, lines), outputView.scrollDOM.scrollTop);
  } else if (change.from !== change.to || change.insert) {
    outputView.dispatch({ changes: { from: change.from, to: change.to, insert: outputText(change.insert) } });
  }
  outputGeneration = reply.generation;
}

// Nothing of a translation stays on offer: the output, its download, the
// diagnostics and the review go; the source stays as it is.
function withdraw() {
  showSource();
  outputView.dispatch({ changes: { from: 0, to: outputView.state.doc.length, insert: "" } });
  outputGeneration = -1;
  output = { bytes: new Uint8Array(0), name: outputNameFor(source.name), encoding: "utf-8", generation: -1 };
  offerDownload(false);
  consoleBox.textContent = "";
  showDiagnostics("", source.name);
  reviewBox.hidden = true;
}

// A source the translator cannot read (UTF-16, UTF-32) is refused as the
// command refuses it: nothing of an earlier source stays on offer.
function refuse(reply) {
  withdraw();
  setStatus("Not translated: " + reply.refusal + ".", true);
  document.body.dataset.translations = String(Number(document.body.dataset.translations || 0) + 1);
  document.body.dataset.state = "done";
}

// The engine failed (it stops the run, and the worker starts it anew): no
// translation of this source, none of an earlier one on offer either.
function failed(failure) {
  withdraw();
  const why = failure.replace(/\.?\s*Build with -s ASSERTIONS=1 for more info\.?/, "").trim();
  setStatus(`The translation failed (${why}): nothing is offered for download. Your source is as it was; ` +
            "the command translates it.", true);
  document.body.dataset.state = "failed";
}

// A new source is shown in one task, so that the browser lays the page out
// once, not once for the output, again for the diagnostics and again for
// the review. An edit's translation is shown in three steps, each laid out
// and painted in a frame of its own, so that the page answers a key in
// between and no one frame takes long. The page is marked done for scripts
// and tests once the last step is painted: a frame, then a task after it.
function show(reply) {
  if (reply.refusal) {
    refuse(reply);
    return;
  }
  showSource();
  reviewBox.hidden = false;
  shownYet = false;
  afterShown = [];
  const shownGeneration = generation;
  setOutput(reply);
  output = {
    bytes: reply.output ? new Uint8Array(reply.output) : earlyOutput.bytes, name: reply.outputName, encoding: reply.encoding,
    generation: reply.generation,
  };
  earlyOutput = null;
  consoleBox.textContent = reply.console;
  downloadName.textContent = output.name;
  offerDownload(true);
  const faulty = reply.errors === 1 ? "1 faulty line" : reply.errors + " faulty lines";
  setStatus(`${reply.lines === 1 ? "1 line" : reply.lines + " lines"}, ${faulty}; translated in ${Math.max(1, Math.round(reply.milliseconds))} ms.`,
            reply.errors > 0);
  servePending();
  const steps = [
    () => showDiagnostics(reply.diagnostics, reply.inputName),
    () => showReview(reply.review, reply.widths),
  ];
  const done = () => {
    // The summary is drawn in the next frame if near the view, or as soon
    // as a link or the browser's find goes into it.
    if (summaryLater !== null) {
      reviewHead.firstChild.innerHTML = summaryLater;
      summaryHtml = summaryLater;
      summaryLater = null;
    }
    reviewHead.classList.remove("summary-later");
    // For scripts and tests: how many translations the page has shown.
    document.body.dataset.translations = String(Number(document.body.dataset.translations || 0) + 1);
    document.body.dataset.state = "done";
    shownYet = true;
    for (const job of afterShown.splice(0)) whenIdle(job);
    fillLater();
  };
  const afterFrame = (then) => requestAnimationFrame(() => setTimeout(then, 0));
  const next = () => {
    if (generation !== shownGeneration) return;
    if (steps.length) {
      steps.shift()();
      afterFrame(next);
    } else {
      done();
    }
  };
  if (reply.generation === newSource) {
    while (steps.length) steps.shift()();
  }
  afterFrame(next);
}

// ---- Lines: the editor's are the translator's. ----
// The editor's position of the translator's line and column (1-based; the
// column counts bytes).
function positionOf(line, column) {
  const doc = sourceView.state.doc;
  const editorLine = doc.line(Math.min(Math.max(line, 1), doc.lines));
  const from = editorLine.from;
  if (source.encoding === "latin1") return Math.min(from + column - 1, editorLine.to);
  // The line's text is read once: the editor's slice of one character costs
  // a walk down its tree.
  const text = editorLine.text;
  let i = 0;
  for (let bytes = 1; bytes < column && i < text.length; ++i) {
    const c = text.charCodeAt(i);
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c >= 0xd800 && c < 0xdc00 ? 4 : c >= 0xdc00 && c < 0xe000 ? 0 : 3;
  }
  return from + i;
}

// Puts the caret at the translator's line and column and brings it into the
// editor's own view, leaving the page where it is.
function caretTo(line, column, focus) {
  const at = positionOf(line, column);
  sourceView.dispatch({ selection: { anchor: at } });
  scrollEditorTo(sourceView, sourceView.state.doc.lineAt(at).number);
  if (focus) sourceView.focus();
}

// A diagnostic's link: the caret on the faulty character, in the source
// editor brought into the window's view (with its panel, where it fits),
// and the line's row in the review marked. The editor is scrolled first to
// the line (to its middle, if out of view) and then sideways to the caret,
// which it then holds: the window, showing the whole editor, stays.
function showFault(line, column) {
  const index = rowIndexOf(line);
  if (index >= 0) addRowsThrough(index);
  markRow(line, false);
  const at = positionOf(line, column);
  const panel = $("source").closest("section");
  (panel.getBoundingClientRect().height <= window.innerHeight ? panel : $("source")).scrollIntoView({ block: "nearest" });
  sourceView.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: "nearest", x: "nearest" }) });
  scrollEditorTo(sourceView, sourceView.state.doc.lineAt(at).number);
  sourceView.focus();
}

// Scrolls an editor, and only it, to show a line: in the editor's own
// measuring step, so that the editor does not put its old place back.
function scrollEditorTo(view, line) {
  const at = view.state.doc.line(Math.min(Math.max(line, 1), view.state.doc.lines)).from;
  view.requestMeasure({
    read(v) {
      const block = v.lineBlockAt(at);
      return { top: block.top, bottom: block.bottom, scrollTop: v.scrollDOM.scrollTop, height: v.scrollDOM.clientHeight };
    },
    write(m, v) {
      if (m.top < m.scrollTop || m.bottom > m.scrollTop + m.height) v.scrollDOM.scrollTop = Math.max(0, m.top - m.height / 2);
    },
  });
}

// ---- The diagnostics: in the source's gutter, and listed, each a link. ----
let diagnosticLines = [];
let shownDiagnostics = "";
let allDiagnostics = false;

function showDiagnostics(text, name) {
  const prefix = name + ":";
  diagnosticLines = text.split("\n").filter((line) => line !== "").map((line) => {
    const shown = line.startsWith(prefix) ? line.slice(prefix.length) : line;
    const match = /^(\d+):(\d+): (error|warning):/.exec(shown);
    return { shown, match, line: match ? Number(match[1]) : 0, column: match ? Number(match[2]) : 0 };
  });
  const marks = [];
  for (const d of diagnosticLines) {
    if (!d.match) continue;
    const from = positionOf(d.line, d.column);
    const to = Math.min(from + 1, sourceView.state.doc.lineAt(from).to);
    marks.push({ from, to, severity: d.match[3], message: d.shown.slice(d.match[0].length).trim() });
  }
  sourceView.dispatch(setDiagnostics(sourceView.state, marks));
  if (text !== shownDiagnostics) {
    shownDiagnostics = text;
    listDiagnostics();
  }
}

// The list is made as one piece of HTML, which the browser parses faster
// than it takes elements made one by one; every text in it is escaped.
const escapes = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };
const escaped = (text) => text.replace(/[&<>"]/g, (c) => escapes[c]);
function diagnosticsHtml(from, to) {
  let html = "";
  for (const d of diagnosticLines.slice(from, to)) {
    if (d.match) {
      html += `<li class="${d.match[3]}"><a href="#L${d.line}" data-column="${d.column}">${d.line}:${d.column}: ` +
              `<span class="sev">${d.match[3]}:</span>${escaped(d.shown.slice(d.match[0].length))}</a></li>`;
    } else {
      html += `<li>${escaped(d.shown)}</li>`;
    }
  }
  return html;
}
// The first kDiagnosticsShown are listed, the first kDiagnosticsAtOnce of
// them with the translation and the others as soon as it is shown, as the
// review's later rows are; once all are asked for, all are listed so. A
// list that differs from the one shown in a few items (as after a key
// pressed) has only those items replaced.
const listMaker = document.createElement("ol");
const listFragment = (items) => {
  const fragment = document.createDocumentFragment();
  fragment.append(...items);
  return fragment;
};
let listed = { lines: [], count: 0, target: 0 };  // the diagnostics listed, how many are on the page, and of how many
function listDiagnostics(atOnce = false) {
  const lines = diagnosticLines;
  const count = allDiagnostics ? lines.length : Math.min(lines.length, kDiagnosticsShown);
  const first = atOnce ? count : Math.min(count, kDiagnosticsAtOnce);
  const old = listed;
  if (!atOnce && old.count === old.target) {
    let same = 0;
    const most = Math.min(old.count, count);
    while (same < most && old.lines[same].shown === lines[same].shown) ++same;
    let end = 0;
    while (end < most - same && old.lines[old.count - 1 - end].shown === lines[count - 1 - end].shown) ++end;
    if (count - end - same <= kDiagnosticsShown) {
      const items = diagnosticsList.children;
      // Items are changed in place as far as they go, so that the list does
      // not number every item after them anew.
      listMaker.innerHTML = diagnosticsHtml(same, count - end);
      const made = [...listMaker.children];
      const inPlace = Math.min(made.length, old.count - end - same);
      for (let i = 0; i < inPlace; ++i) {
        const item = items[same + i];
        if (made[i].hasAttribute("class")) item.className = made[i].className;
        else item.removeAttribute("class");
        item.replaceChildren(...made[i].childNodes);
      }
      if (inPlace < old.count - end - same) {
        const range = document.createRange();
        range.setStartBefore(items[same + inPlace]);
        range.setEndAfter(items[old.count - end - 1]);
        range.deleteContents();
      }
      const after = same + inPlace < items.length ? items[same + inPlace] : null;
      diagnosticsList.insertBefore(listFragment(made.slice(inPlace)), after);
      listed = { lines, count, target: count };
      showListState(count);
      return;
    }
  }
  diagnosticsList.innerHTML = diagnosticsHtml(0, first);
  listed = { lines, count: first, target: count };
  if (first < count) {
    whenShown(() => {
      if (listed.lines !== lines) return;
      diagnosticsList.insertAdjacentHTML("beforeend", diagnosticsHtml(first, count));
      listed.count = count;
    });
  }
  showListState(count);
}
function showListState(count) {
  diagnosticsNone.hidden = diagnosticLines.length > 0;
  diagnosticsAll.hidden = diagnosticLines.length <= count;
  diagnosticsAll.textContent = `Show all ${diagnosticLines.length} diagnostics`;
}
diagnosticsAll.addEventListener("click", () => {
  allDiagnostics = true;
  listDiagnostics(true);
  diagnosticsList.focus();
});

// A lint mark in the source's gutter puts the caret at its diagnostic.
sourceView.dom.addEventListener("mousedown", (event) => {
  if (!event.target.closest || !event.target.closest(".cm-lint-marker")) return;
  const block = sourceView.lineBlockAtHeight(event.clientY - sourceView.documentTop);
  const line = sourceView.state.doc.lineAt(block.from).number;
  const diagnostic = diagnosticLines.find((d) => d.match && d.line === line);
  if (!diagnostic) return;
  event.preventDefault();
  caretTo(diagnostic.line, diagnostic.column, true);
  markRow(line, false);
}, true);

// ---- The review: the command's page. Its rows are kept as the page
// writer's HTML and put on the page in order, so that rows added never move
// a row above them, in parts of kRowsPerPart rows, each a table of its own
// that the browser lays out only when it comes near the view
// (content-visibility), while the browser's find still reaches every row.
// Up to kRowsAtOnce rows go on at once; beyond, the first ones, and the
// rest a part at a time while the page is idle, or at once as far as a link
// needs. The columns have fixed widths, from the longest line, the same in
// every part, and code never wraps. ----
// Each row's HTML (the page writer's UTF-8 bytes, each row ending in
// "</tr>\n") is decoded only when the row is put on the page or looked at:
// rows from chunk.first on are in chunk.bytes, row first + i at
// [starts[i], starts[i + 1]); a row replaced since is in replacedRows.
let rowCount = 0;
let arrived = 0;      // the rows come from the worker so far: the later ones come in a message of their own
let chunks = [];
let replacedRows = [];
let rowCells = [];    // the rows on the page, in order
let parts = null;     // the container of the parts, kept from one translation to the next
let firstLineRow = 0; // the row of line 1
let outputStarts = null;  // per row, its first output line; made when first needed
let reviewGeneration = -1;  // the generation of the review shown
let frame = { head: "", tail: "" };  // the review before its rows and after them
const reviewHead = document.createElement("div");
// Whether the review's summary is in view. Out of view, a new summary is
// drawn only once its translation is shown: it can hold a link to every
// faulty line, and near the view the browser would lay it out with the rest
// of the page, where of a large source it took longer than all the rest.
let summaryInView = true;
let summaryHtml;          // the content of the summary on the page
let summaryLater = null;  // the content it takes once its translation is shown
new IntersectionObserver((entries) => {
  summaryInView = entries[entries.length - 1].isIntersecting;
}).observe(reviewHead);
const reviewTail = document.createElement("div");
let fillRound = 0;     // counts the rounds of adding rows while idle: a later one ends the one before
let spacer = null;
let rowHeight = 0;
const rowMaker = document.createElement("tbody");
const partMaker = document.createElement("div");

// The worker sends the review's rows that changed since the review shown:
// rows replaced one by one, and the rows from one on, whole (the later of
// those come a moment after, to addRows).
function showReview(review, widths) {
  if (!parts) {
    parts = document.createElement("div");
    parts.id = "row-parts";
    spacer = document.createElement("div");
    spacer.className = "later";
    spacer.setAttribute("aria-hidden", "true");
    reviewBox.append(reviewHead, parts, spacer, reviewTail);
  }
  for (const [i, html] of review.replaced) {
    replacedRows[i] = html;
    if (i < rowCells.length) {
      rowMaker.innerHTML = html + "</tr>";
      const row = rowMaker.firstElementChild;
      rowCells[i].replaceWith(row);
      rowCells[i] = row;
    }
  }
  replacedRows.length = Math.min(replacedRows.length, review.from);
  chunks = chunks.filter((chunk) => chunk.first < review.from);
  const starts = new Uint32Array(review.starts);
  if (starts.length > 1) chunks.push({ first: review.from, bytes: new Uint8Array(review.rows), starts });
  rowCount = review.count;
  arrived = review.from + starts.length - 1;
  // Parts are cut whole: the one holding the first row to go, and after.
  let keep = Math.min(review.from, rowCells.length);
  keep -= keep % kRowsPerPart;
  if (keep < rowCells.length) {
    const range = document.createRange();
    range.setStartBefore(rowCells[keep].closest(".part"));
    range.setEndAfter(parts.lastElementChild);
    range.deleteContents();
    rowCells.length = keep;
  }
  reviewGeneration = review.generation;
  // The summary changed: the parts before and after the rows are made anew
  // around them, which stay where they are.
  const summaryChanged = review.head !== frame.head;
  if (summaryChanged) {
    // The summary's element stays from one review to the next and only its
    // content changes: laid out only near the view, it is then not laid out
    // at all while out of it, as a new element would be once. After an edit
    // often only the summary changed.
    const open = '<section id="summary">';
    const split = (head) => {
      const end = head.indexOf("</section>");
      return head.startsWith(open) && end >= 0 ? [head.slice(open.length, end), head.slice(end + "</section>".length)] : null;
    };
    const summary = reviewHead.firstChild;
    const [inner, rest] = split(review.head) || [];
    if (summary && summary.id === "summary" && rest !== undefined) {
      const [, oldRest] = split(frame.head) || [];
      // Out of view, a new summary's content too waits until the
      // translation is shown.
      summaryLater = null;
      if (inner !== summaryHtml) {
        if (summaryInView) {
          summary.innerHTML = inner;
          summaryHtml = inner;
        } else {
          summaryLater = inner;
        }
      }
      if (rest !== oldRest) {
        const range = document.createRange();
        range.setStartAfter(summary);
        range.setEndAfter(reviewHead.lastChild);
        range.deleteContents();
        summary.insertAdjacentHTML("afterend", rest);
      }
    } else {
      reviewHead.innerHTML = review.head;
      summaryHtml = inner;
      summaryLater = null;
    }
    frame.head = review.head;
  }
  if (summaryChanged && !summaryInView) reviewHead.classList.add("summary-later");
  if (review.tail !== frame.tail) {
    frame.tail = review.tail;
    reviewTail.innerHTML = review.tail;
  }
  reviewBox.style.setProperty("--source-width", widths.source + 2 + "ch");
  reviewBox.style.setProperty("--output-width", Math.max(widths.output, 40) + 2 + "ch");
  outputStarts = null;
  firstLineRow = 0;
  while (firstLineRow < arrived && !rowHtml(firstLineRow).startsWith('<tr id="L')) ++firstLineRow;
  addRowsThrough((rowCount <= kRowsAtOnce ? rowCount : kRowsFirst) - 1);
  if (currentRow && !currentRow.isConnected) currentRow = null;
}

// The review's later rows, come after the review they belong to.
function addRows(rest) {
  if (rest.generation !== reviewGeneration || rest.first !== arrived) return;
  chunks.push({ first: rest.first, bytes: new Uint8Array(rest.rows), starts: new Uint32Array(rest.starts) });
  arrived = rowCount;
  outputStarts = null;
  if (shownYet) fillLater();
}

function chunkOf(index) {
  for (let k = chunks.length - 1; k >= 0; --k) if (chunks[k].first <= index) return chunks[k];
  return null;
}

// Row index's HTML, less its "</tr>".
function rowHtml(index) {
  if (replacedRows[index] !== undefined) return replacedRows[index];
  const chunk = chunkOf(index);
  const i = index - chunk.first;
  return utf8Lenient.decode(chunk.bytes.subarray(chunk.starts[i], chunk.starts[i + 1] - "</tr>\n".length));
}

// Rows from to to, each with its "</tr>\n": the rows not replaced decoded
// together, a run of them at a time.
function rowsHtml(from, to) {
  let html = "";
  let index = from;
  while (index < to) {
    if (replacedRows[index] !== undefined) {
      html += replacedRows[index++] + "</tr>\n";
      continue;
    }
    const chunk = chunkOf(index);
    let end = index + 1;
    while (end < to && replacedRows[end] === undefined && end - chunk.first < chunk.starts.length - 1) ++end;
    html += utf8Lenient.decode(chunk.bytes.subarray(chunk.starts[index - chunk.first], chunk.starts[end - chunk.first]));
    index = end;
  }
  return html;
}

// Adds the parts that hold rows up to row last, of the rows come so far: a
// part goes on whole.
function addRowsThrough(last) {
  while (rowCells.length <= last) {
    const from = rowCells.length;
    const to = Math.min(rowCount, from + kRowsPerPart);
    if (from >= to || to > arrived) break;
    const html = rowsHtml(from, to);
    partMaker.innerHTML = '<div class="part"><table class="lines"><colgroup><col class="n"><col><col></colgroup><tbody>' +
                          html + "</tbody></table></div>";
    const part = partMaker.firstElementChild;
    // Until it is laid out, a part is as high as its lines would be: each
    // row ends in a line end, and a row of several lines holds the others.
    let lines = 0;
    for (let at = html.indexOf("\n"); at >= 0; at = html.indexOf("\n", at + 1)) ++lines;
    part.style.containIntrinsicSize = "auto " + Math.ceil(lines * (rowHeight || 18)) + "px";
    for (let row = part.querySelector("tbody").firstElementChild; row; row = row.nextElementSibling) rowCells.push(row);
    parts.append(part);
    if (!rowHeight) rowHeight = rowCells[0].getBoundingClientRect().height || 0;
  }
  const left = rowCount - rowCells.length;
  spacer.hidden = left === 0;
  if (left > 0) spacer.style.height = left * (rowHeight || 18) + "px";
}

function fillLater() {
  ++fillRound;
  if (rowCells.length >= arrived || Math.min(rowCount, rowCells.length + kRowsPerPart) > arrived) return;
  const round = fillRound;
  whenIdle((idle) => {
    if (round !== fillRound || !shownYet) return;
    // Parts while the page has time to spare, at least one.
    let before;
    do {
      before = rowCells.length;
      addRowsThrough(before);
    } while (idle && idle.timeRemaining() > 5 && rowCells.length > before && rowCells.length < arrived);
    fillLater();
  });
}

function rowIndexOf(line) {
  const guess = firstLineRow + line - 1;
  const start = `<tr id="L${line}"`;
  if (guess < arrived && rowHtml(guess).startsWith(start)) return guess;
  for (let i = 0; i < arrived; ++i) if (rowHtml(i).startsWith(start)) return i;
  return -1;
}

// Brings a row into view and gives it the focus, adding the rows before it
// to the page first.
let currentRow = null;
function goToLine(line) {
  const index = rowIndexOf(line);
  if (index < 0) return;
  addRowsThrough(index);
  const row = rowCells[index];
  // Its part is not all come yet: it is, a moment later.
  if (!row) return;
  markRow(line, true);
  row.tabIndex = -1;
  row.scrollIntoView({ block: "center" });
  row.focus({ preventScroll: true });
}

// The row of a line marked in the review ("at"), and, from the review, its
// lines marked in the editors.
function markRow(line, fromReview) {
  const index = rowIndexOf(line);
  if (currentRow) currentRow.classList.remove("at");
  currentRow = index >= 0 && index < rowCells.length ? rowCells[index] : null;
  if (currentRow) currentRow.classList.add("at");
  if (fromReview) linkEditors(index, line);
}

// The first output line of each row, from the line ends in its CALM cell.
function outputLineOf(index) {
  if (!outputStarts) {
    outputStarts = new Array(arrived + 1);
    let line = 1;
    for (let i = 0; i < arrived; ++i) {
      outputStarts[i] = line;
      const row = rowHtml(i);
      const cell = row.lastIndexOf("<td>");
      const noteAt = row.indexOf('<div class="note">', cell);
      const stop = noteAt < 0 ? row.length : noteAt;
      let count = 1;
      for (let at = row.indexOf("\n", cell); at >= 0 && at < stop; at = row.indexOf("\n", at + 1)) ++count;
      line += count;
    }
    outputStarts[arrived] = line;
  }
  return { from: outputStarts[index], to: outputStarts[index + 1] - 1 };
}

function linkEditors(index, line) {
  if (index < 0) return;
  const out = outputLineOf(index);
  outputView.dispatch({ effects: linkLines.of(out) });
  scrollEditorTo(outputView, out.from);
  sourceView.dispatch({ effects: linkLines.of({ from: line, to: line }) });
  scrollEditorTo(sourceView, line);
}

function rowLine(target) {
  const row = target.closest && target.closest('#row-parts tr[id^="L"]');
  return row ? Number(row.id.slice(1)) : 0;
}
let hovered = 0;
reviewBox.addEventListener("mouseover", (event) => {
  const line = rowLine(event.target);
  if (line && line !== hovered) {
    hovered = line;
    linkEditors(rowIndexOf(line), line);
  }
});
reviewBox.addEventListener("focusin", (event) => {
  const line = rowLine(event.target);
  if (line) linkEditors(rowIndexOf(line), line);
});

document.addEventListener("click", (event) => {
  const link = event.target.closest && event.target.closest('a[href^="#L"]');
  if (!link) return;
  const line = /^#L(\d+)$/.exec(link.getAttribute("href"));
  if (!line) return;
  event.preventDefault();
  const number = Number(line[1]);
  if (link.dataset.column) showFault(number, Number(link.dataset.column));
  else goToLine(number);
});

// ---- Download and copy: always the translation of the source shown. ----
// Clicked while a translation of the source shown is pending, they wait for
// it, and say so: served as soon as it is shown, never with an older one.
let pendingAction = null;  // saveOutput or copyOutput, waiting
function serve(action, what) {
  if (output.generation === generation) {
    pendingAction = null;
    action();
    return;
  }
  pendingAction = action;
  setStatus(`Translating… the ${what} follows as soon as the translation is ready.`);
}
function servePending() {
  const action = pendingAction;
  pendingAction = null;
  if (action) action();
}
downloadButton.addEventListener("click", () => serve(saveOutput, "download"));
copyButton.addEventListener("click", () => serve(copyOutput, "copy"));
function saveOutput() {
  const url = URL.createObjectURL(new Blob([output.bytes], { type: "application/octet-stream" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = output.name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
async function copyOutput() {
  try {
    await navigator.clipboard.writeText(output.encoding === "latin1" ? latin1Text(output.bytes) : utf8Lenient.decode(output.bytes));
    setStatus("The output is copied.");
  } catch {
    outputView.dispatch({ selection: { anchor: 0, head: outputView.state.doc.length } });
    outputView.focus();
    setStatus(document.execCommand("copy") ? "The output is copied." : "Copy failed: select the output and press Ctrl+C.", false);
  }
}

describeEncoding();
if (!restore()) changed(true);
