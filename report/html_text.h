// Source bytes as HTML text that no byte can turn into markup, laid out in
// display columns so that tabs stop at every eighth column.
//
// & < > " ' become entities. A tab becomes the spaces up to the next multiple
// of 8. A well-formed UTF-8 sequence of a character that a font draws as a
// glyph of its own is written as that character, one column wide (two for
// a wide one, by DisplayWidth, as on a terminal), so that comments in other
// languages read as written. Every other byte that is not
// printable ASCII (a control byte, DEL, a byte above 127 outside such a
// sequence, each byte of an invisible or combining character) becomes its
// value in hex, "\x00", four columns wide, inside a <span class="x">, so that
// it differs from the same text written in the source and a row reads as
// its bytes do. Hex, since the character set of a source that is not UTF-8
// is unknown (DOS sources are rarely Latin-1) and since control pictures are
// missing from many fonts. The page stays valid UTF-8 whatever the input,
// and NUL never reaches it.
#pragma once

#include <string>
#include <string_view>

namespace zibrotan {

// The columns a byte takes in the page at most, whatever stands around it:
// a tab up to eight, a printable ASCII byte one, any other four (its hex; a
// character of several bytes takes one or two columns for all of them).
constexpr int MostColumnsOf(unsigned char b) { return b == '\t' ? 8 : (b >= 32 && b < 127) ? 1 : 4; }

// Appends bytes to out as HTML text; column is the display column (0-based)
// at which they begin, and is advanced past them.
void AppendHtmlText(std::string& out, std::string_view bytes, int& column);

// The same as plain text, for where markup is not shown (the page's title):
// the hex forms without their span, as text.
void AppendPlainHtmlText(std::string& out, std::string_view bytes);

// Appends a marker line (blanks and tabs, then "^ " and the code) so that
// every character before its last "^" takes as many columns as the
// character above it in the line it marks: the caret stays under the faulty
// character also after a wide hex form or a character of several bytes.
void AppendMarkerLine(std::string& out, std::string_view marker, std::string_view marked);

// Appends value in decimal.
void AppendDecimal(std::string& out, unsigned long long value);

}  // namespace zibrotan
