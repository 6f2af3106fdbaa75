// How a file's bytes are edited as text, the same on the page and in the
// worker: valid UTF-8 as UTF-8 (a byte-order mark kept apart and written
// back), any other file one character a byte, so that an edit changes only
// the bytes it touches.
const utf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

// The decoder the web calls "latin1" is in fact windows-1252, which is
// Latin-1 but for the bytes 0x80 to 0x9F: it is fast, so it is used where
// none of those bytes is (fast says so when the caller has looked already).
const windows1252 = new TextDecoder("windows-1252");
export function latin1Text(bytes, fast) {
  if (fast === undefined) {
    fast = true;
    for (let i = 0; i < bytes.length && fast; ++i) fast = bytes[i] < 0x80 || bytes[i] > 0x9f;
  }
  if (fast) return windows1252.decode(bytes);
  let text = "";
  for (let at = 0; at < bytes.length; at += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
  }
  return text;
}

// The file's own line end: its first. A line break typed or pasted in is
// written as this one.
export function firstLineEnd(text) {
  const at = text.search(/[\r\n]/);
  if (at < 0 || text[at] === "\n") return "\n";
  return text[at + 1] === "\n" ? "\r\n" : "\r";
}

// The editor ends a line where the translator does, at a CR, a CR LF or an
// LF, and holds each line break as one character. The line ends of text
// other than lineEnd, as [position, line end] in the editor's text, in
// order: the page keeps them beside the editor's text, to write each line
// end back as it was.
const anyOtherThan = { "\n": /\r/, "\r": /\n/, "\r\n": /\r(?!\n)|(?<!\r)\n/ };
export function otherLineEnds(text, lineEnd) {
  const others = [];
  if (!anyOtherThan[lineEnd].test(text)) return others;
  const breaks = /\r\n?|\n/g;
  let shrunk = 0;  // how much shorter the editor's text is up to here
  for (let m = breaks.exec(text); m; m = breaks.exec(text)) {
    if (m[0] !== lineEnd) others.push([m.index - shrunk, m[0]]);
    shrunk += m[0].length - 1;
  }
  return others;
}

// Whether bytes are all ASCII: four at a time, as most sources are.
function ascii(bytes) {
  const whole = bytes.byteOffset % 4 === 0 ? bytes.length >> 2 : 0;
  const words = new Uint32Array(bytes.buffer, bytes.byteOffset, whole);
  let high = 0;
  for (let i = 0; i < whole; ++i) high |= words[i];
  for (let i = whole * 4; i < bytes.length; ++i) high |= bytes[i];
  return (high & 0x80808080) === 0;
}

// A UTF-16 or UTF-32 file is edited byte for byte too; the translator
// reads single bytes, and says so.
function wideMark(bytes) {
  return bytes[0] === 0xff && bytes[1] === 0xfe ? (bytes[2] === 0 && bytes[3] === 0 ? "UTF-32" : "UTF-16")
    : bytes[0] === 0xfe && bytes[1] === 0xff ? "UTF-16"
    : bytes[0] === 0 && bytes[1] === 0 && bytes[2] === 0xfe && bytes[3] === 0xff ? "UTF-32" : "";
}

// How a file's bytes are edited, without their text: { encoding, bom }. A
// file of ASCII alone is not decoded at all.
export function describeBytes(bytes) {
  const bom = bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  let encoding = "utf-8";
  if (!ascii(bytes)) {
    try {
      utf8.decode(bom ? bytes.subarray(3) : bytes);
    } catch {
      encoding = "latin1";
    }
  }
  return { encoding, bom: bom && encoding === "utf-8" };
}

// Whether a file looks binary, from its first kilobytes: a NUL byte, or
// mostly control bytes (but tab, line ends, form feed and Ctrl-Z). Says why,
// or "".
export function looksBinary(bytes) {
  const head = bytes.subarray(0, 4096);
  if (head.indexOf(0) >= 0) return "it holds NUL bytes";
  let controls = 0;
  for (const b of head) if ((b < 0x20 && b !== 9 && b !== 10 && b !== 12 && b !== 13 && b !== 26) || b === 0x7f) ++controls;
  return controls * 2 > head.length ? "it is mostly control bytes" : "";
}

// How a file's bytes are edited: { text, encoding, bom, lineEnd, wide,
// binary }.
export function readBytes(bytes) {
  const bom = bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  let text;
  let encoding = "utf-8";
  try {
    text = utf8.decode(bom ? bytes.subarray(3) : bytes);
  } catch {
    text = latin1Text(bytes);
    encoding = "latin1";
  }
  return {
    text, encoding, bom: bom && encoding === "utf-8", lineEnd: firstLineEnd(text), wide: wideMark(bytes), binary: looksBinary(bytes),
  };
}
